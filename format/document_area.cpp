/*
 * Builds the reserved document area as bytes, finds it again in a built program and reads the
 * document the program would show. The search goes by the area's fixed marks alone, so it needs no
 * headers; locate_document then adds the extended segment, which does come from the executable's
 * headers. Its ReaderDocument is what read_document takes, together with the same image.
 */
#include "format/document_area.h"

#include <algorithm>
#include <cstring>

#include "format/document_block.h"
#include "format/extended_document.h"
#include "format/numbers.h"

namespace format {

std::vector<std::uint8_t> build_area(std::span<const std::uint8_t> block) {
    std::vector<std::uint8_t> area(kAreaBytes, 0);
    // A shorter block leaves the zeros of the fill after it; bytes past 30,000 are dropped, so
    // block 2's digit keeps its place.
    std::copy_n(block.begin(), std::min(block.size(), kAreaBlockBytes), area.begin());
    for (std::size_t number = 2; number <= kAreaBlocks; ++number) {
        // Block 2's '2' lands at byte 30,000 and block 7's '7' at 180,000. One digit per block
        // works only while kAreaBlocks stays below 10.
        area[(number - 1) * kAreaBlockBytes] = static_cast<std::uint8_t>('0' + number);
    }
    std::memcpy(area.data() + kAreaBlocks * kAreaBlockBytes, kStopMark, 4);
    return area;
}

std::vector<std::size_t> find_areas(std::span<const std::uint8_t> image) {
    std::vector<std::size_t> areas;
    constexpr std::size_t stop_at = kAreaBlocks * kAreaBlockBytes;
    if (image.size() < kAreaBytes) {
        return areas;
    }
    // A whole viewer may be scanned: the zero runs are compared a block at
    // a time.
    static const std::vector<std::uint8_t> zeros(kAreaBlockBytes, 0);
    // `count` may not exceed the 30,000 bytes of `zeros`, and the range must lie inside the image.
    const auto is_zero = [&](std::size_t from, std::size_t count) {
        return std::memcmp(&image[from], zeros.data(), count) == 0;
    };
    // The scan looks for the STOP block, 210,000 bytes into an area, so starting there keeps
    // `start` from going below zero.
    for (std::size_t stop = stop_at; stop + kStopBlockBytes <= image.size(); ++stop) {
        if (image[stop] != 'S' || std::memcmp(&image[stop], kStopMark, 4) != 0 ||
            !is_zero(stop + 4, kStopBlockBytes - 4)) {
            continue;
        }
        const std::size_t start = stop - stop_at;
        bool blocks_match = true;
        for (std::size_t number = 2; number <= kAreaBlocks && blocks_match; ++number) {
            // Block 1 is not compared, since it may hold any document.
            const std::size_t block = start + (number - 1) * kAreaBlockBytes;
            blocks_match = image[block] == '0' + number && is_zero(block + 1, kAreaBlockBytes - 1);
        }
        if (blocks_match) {
            areas.push_back(start);
        }
    }
    return areas;
}

std::optional<std::size_t> locate_area(std::span<const std::uint8_t> image, std::string& error) {
    const auto areas = find_areas(image);
    if (areas.empty()) {
        error = "this file is not a doxview reader (no document area found)";
        return std::nullopt;
    }
    if (areas.size() > 1) {
        std::string offsets;
        for (const std::size_t offset : areas) {
            offsets += (offsets.empty() ? "" : ", ") + with_thousands(offset);
        }
        error = "this file holds " + std::to_string(areas.size()) + " document areas (at bytes ";
        error += offsets;
        error += "); cannot tell which one the reader shows";
        return std::nullopt;
    }
    return areas.front();
}

std::optional<ReaderDocument> locate_document(std::span<const std::uint8_t> image,
                                              std::string& error) {
    ReaderDocument place;
    const auto area = locate_area(image, error);
    if (!area) {
        return std::nullopt;
    }
    place.area = *area;
    // A reader cut short, or whose segment is missing or found twice, is
    // refused for the reason found: reading block 1 instead would give a
    // document the program itself does not show.
    const auto extended = locate_extended(image, error);
    if (!extended) {
        error = "this file is not a doxview reader (" + error + ")";
        return std::nullopt;
    }
    place.extended = *extended;
    // locate_extended accepts only a segment with room for the extended header, so the count can
    // be read here.
    place.in_extended = extended_line_count(image.data() + extended->offset) != 0;
    return place;
}

DocumentLines read_document(std::span<const std::uint8_t> image, const ReaderDocument& place) {
    // The offsets are not checked again: `place` must come from locate_document on this image.
    if (place.in_extended) {
        return read_extended(image.subspan(place.extended.offset, place.extended.size));
    }
    // The packer fills block 1 and nothing else: a block that reaches
    // further was not made by it.
    return read_block(image.subspan(place.area, kAreaBlockBytes));
}

}  // namespace format
