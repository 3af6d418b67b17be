#include "app/screens_area.h"

#include <algorithm>
#include <cstring>

#include "viewer/export.h"

namespace app {

namespace {

constexpr const char* kBrandedExportFailure = "ERROR: ASCII.DOX could not be written!";

// The area's first byte, through a pointer the optimiser cannot see
// through: every read goes to the image as it is on disk, even after
// doxpack has rewritten the area.
const std::uint8_t* own_area() {
    const std::uint8_t* bytes = format::g_screens_area.bytes;
    asm volatile("" : "+r"(bytes));
    return bytes;
}

// A stored length, held to the image's room so that a damaged area cannot
// send the decoder past it.
StoredImage image_at(const std::uint8_t* bytes, std::size_t length_offset,
                     std::size_t image_offset) {
    const auto length =
        static_cast<std::uint16_t>(bytes[length_offset] | (bytes[length_offset + 1] << 8));
    return {bytes + image_offset, static_cast<std::uint16_t>(
                                      std::min<std::size_t>(length, format::kScreenImageCapacity))};
}

}  // namespace

StoredImage menu_image(const std::uint8_t* area) {
    return image_at(area != nullptr ? area : own_area(), format::kMenuLengthOffset,
                    format::kMenuImageOffset);
}

StoredImage closing_image(const std::uint8_t* area) {
    return image_at(area != nullptr ? area : own_area(), format::kClosingLengthOffset,
                    format::kClosingImageOffset);
}

bool screens_are_stock(const std::uint8_t* area) {
    return format::screens_digest({area != nullptr ? area : own_area(),
                                   format::kScreensAreaBytes}) == format::kStockScreensDigest;
}

const char* export_failure_line(const std::uint8_t* area) {
    if (screens_are_stock(area)) {
        return viewer::kStockExportFailure;
    }
    // Read in place: its length, held to its room, then its bytes, copied
    // with a NUL for the rest of the run (the program ends with it).
    const std::uint8_t* bytes = area != nullptr ? area : own_area();
    const std::size_t length =
        std::min<std::size_t>(bytes[format::kExportErrorLengthOffset] |
                                  (bytes[format::kExportErrorLengthOffset + 1] << 8),
                              format::kMaxExportErrorColumns);
    if (length == 0) {
        return kBrandedExportFailure;
    }
    static char line[format::kExportErrorCapacity];
    std::memcpy(line, bytes + format::kExportErrorOffset, length);
    line[length] = '\0';
    return line;
}

const char* farewell_line(const std::uint8_t* area) {
    const auto* line = reinterpret_cast<const char*>((area != nullptr ? area : own_area()) +
                                                     format::kFarewellOffset);
    // The packer ends the line with a NUL inside its room; an area without
    // one shows no farewell line rather than whatever follows it.
    const char* end = line + format::kFarewellCapacity;
    return std::find(line, end, '\0') == end ? "" : line;
}

int code_page(const std::uint8_t* area) {
    const std::uint8_t* bytes = area != nullptr ? area : own_area();
    const int number = bytes[format::kCodePageOffset] | (bytes[format::kCodePageOffset + 1] << 8);
    return format::is_code_page(number) ? number : format::kDefaultCodePage;
}

}  // namespace app
