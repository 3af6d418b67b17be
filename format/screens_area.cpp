/*
 * Packs the screens a reader shows into one fixed-size block of bytes, unpacks them again, and
 * finds such blocks inside a program image. Building and reading use the same offsets and the same
 * caps, so what fits its room comes back as it went in, while longer parts come back cut. The
 * search goes by the two marks alone and does not look at the lengths or contents between them.
 * Locating builds on that search and accepts a single match only.
 */
#include "format/screens_area.h"

#include <algorithm>
#include <cstring>

#include "format/numbers.h"

namespace format {

namespace {

// Low byte first, whatever the host's byte order: 0x52 0x03 gives 0x0352, which is 850. Both bytes
// must lie within the span, as nothing is checked here.
std::size_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::size_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Keeps only the low 16 bits of the value, so callers cap lengths before they write them.
void write16(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> build_screens_area(const StoredScreens& screens) {
    std::vector<std::uint8_t> area(kScreensAreaBytes, 0);
    std::memcpy(area.data(), kScreensHeadMark, kScreensMarkBytes);
    std::memcpy(area.data() + kScreensEndMarkOffset, kScreensEndMark, kScreensMarkBytes);
    // The cap keeps a long menu from running into the failure line, which starts right after the
    // menu's 12,208 bytes.
    const std::size_t menu = std::min(screens.menu.size(), kScreenImageCapacity);
    const std::size_t closing = std::min(screens.closing.size(), kScreenImageCapacity);
    write16(area, kMenuLengthOffset, menu);
    write16(area, kClosingLengthOffset, closing);
    // 437 stays the zeros it has always been, so a reader in the PC's own
    // code page is byte for byte what it was before there were others.
    write16(
        area, kCodePageOffset,
        screens.code_page == kDefaultCodePage ? 0 : static_cast<std::size_t>(screens.code_page));
    std::copy_n(screens.menu.begin(), menu, area.begin() + kMenuImageOffset);
    std::copy_n(screens.closing.begin(), closing, area.begin() + kClosingImageOffset);
    // At most 511 bytes are copied, so the zero the area was filled with remains as the NUL even
    // after a cut line.
    std::copy_n(screens.farewell.begin(), std::min(screens.farewell.size(), kFarewellCapacity - 1),
                area.begin() + kFarewellOffset);
    const std::size_t failure = std::min(screens.export_error.size(), kMaxExportErrorColumns);
    write16(area, kExportErrorLengthOffset, failure);
    std::copy_n(screens.export_error.begin(), failure, area.begin() + kExportErrorOffset);
    return area;
}

StoredScreens read_screens_area(std::span<const std::uint8_t> area) {
    StoredScreens screens;
    // The stored length comes from the image and may be anything up to 65,535; capping it keeps
    // the subspan below inside the menu's room.
    const std::size_t menu = std::min(read16(area, kMenuLengthOffset), kScreenImageCapacity);
    const std::size_t closing = std::min(read16(area, kClosingLengthOffset), kScreenImageCapacity);
    const auto menu_bytes = area.subspan(kMenuImageOffset, menu);
    const auto closing_bytes = area.subspan(kClosingImageOffset, closing);
    screens.menu.assign(menu_bytes.begin(), menu_bytes.end());
    screens.closing.assign(closing_bytes.begin(), closing_bytes.end());
    const auto farewell = area.subspan(kFarewellOffset, kFarewellCapacity - 1);
    // With no NUL among the 511 bytes, the search ends at the end of the span and all of them are
    // taken.
    const auto end = std::find(farewell.begin(), farewell.end(), 0);
    screens.farewell.assign(farewell.begin(), end);
    const auto code_page = static_cast<int>(read16(area, kCodePageOffset));
    // A stored 0 also ends up as 437 here.
    screens.code_page = is_code_page(code_page) ? code_page : kDefaultCodePage;
    const std::size_t failure =
        std::min(read16(area, kExportErrorLengthOffset), kMaxExportErrorColumns);
    const auto failure_bytes = area.subspan(kExportErrorOffset, failure);
    screens.export_error.assign(failure_bytes.begin(), failure_bytes.end());
    return screens;
}

std::uint64_t screens_digest(std::span<const std::uint8_t> area) {
    // The starting value is also the digest of an empty span. The multiplication wraps modulo
    // 2^64, and padding bytes count like the rest.
    std::uint64_t digest = 0xCBF29CE484222325;
    for (const std::uint8_t byte : area) {
        digest = (digest ^ byte) * 0x100000001B3;
    }
    return digest;
}

std::vector<std::size_t> find_screens_areas(std::span<const std::uint8_t> image) {
    std::vector<std::size_t> areas;
    if (image.size() < kScreensAreaBytes) {
        return areas;
    }
    // Byte 26 is rare in a program, so the search runs from one to the next.
    const std::size_t last = image.size() - kScreensAreaBytes;
    const std::uint8_t* bytes = image.data();
    for (std::size_t at = 0; at <= last;) {
        // Only starts up to `last` are searched, so both marks compared below lie wholly inside
        // the image. For an image of exactly 25,136 bytes, `last` is 0 and one byte is looked at.
        const void* found = std::memchr(bytes + at, kScreensHeadMark[0], last - at + 1);
        if (found == nullptr) {
            break;
        }
        const auto start =
            static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
        if (std::memcmp(bytes + start, kScreensHeadMark, kScreensMarkBytes) == 0 &&
            std::memcmp(bytes + start + kScreensEndMarkOffset, kScreensEndMark,
                        kScreensMarkBytes) == 0) {
            areas.push_back(start);
        }
        // Going on one byte later, not past the whole area, also finds areas that overlap.
        at = start + 1;
    }
    return areas;
}

std::optional<std::size_t> locate_screens_area(std::span<const std::uint8_t> image,
                                               std::string& error) {
    const auto areas = find_screens_areas(image);
    if (areas.empty()) {
        error =
            "this reader has no screens area (it was made before readers carried their "
            "screens); make it anew from a newer doxview";
        return std::nullopt;
    }
    if (areas.size() > 1) {
        std::string offsets;
        for (const std::size_t offset : areas) {
            offsets += (offsets.empty() ? "" : ", ") + with_thousands(offset);
        }
        error = "this file holds " + std::to_string(areas.size()) + " screens areas (at bytes " +
                offsets + "); cannot tell which one the reader shows";
        return std::nullopt;
    }
    return areas.front();
}

}  // namespace format
