// Feeds arbitrary bytes to what doxpack reads out of a viewer: the block
// and extended document readers (--extract), the document area finder and
// the executable checks (--into), the extended segment's among them. None
// may read out of bounds; a block or extended document the reader takes
// holds only lines the packer itself would make, and an area built around
// any block is found where it was put, once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "format/document_area.h"
#include "format/executable.h"
#include "format/extended_document.h"
#include "fuzz/check.h"
#include "tools/doxpack/packer.h"

namespace {

constexpr std::size_t kLead = 255;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    const format::DocumentLines read = format::read_block(bytes);
    if (!read.error) {
        const text::ParsedText parsed = text::parse_text(text::lines_to_utf8(read.lines));
        fuzz::check(parsed.ok());
        fuzz::check(parsed.line_list() == read.lines);
        // Lines may share their text in a crafted block; packed apart
        // they may no longer fit.
        if (format::block_length(read.lines) <= format::kAddressableBytes) {
            fuzz::check(format::read_block(format::build_block(read.lines)).lines == read.lines);
        }
    } else {
        fuzz::check(read.lines.empty());
    }

    const format::DocumentLines extended = format::read_extended(bytes);
    if (!extended.error) {
        fuzz::check(format::read_extended(format::build_extended(extended.lines)).lines ==
                    extended.lines);
    } else {
        fuzz::check(extended.lines.empty());
    }

    // The bytes as block 1 of an area, after junk made of them. The image
    // is built once: an area is 210,016 bytes.
    static std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> bytes(kLead);
        const auto area = format::build_area({});
        bytes.insert(bytes.end(), area.begin(), area.end());
        return bytes;
    }();
    if (size <= format::kAreaBlockBytes) {
        for (std::size_t i = 0; i < kLead; ++i) {
            image[i] = size == 0 ? 0 : data[i % size];
        }
        std::fill_n(image.begin() + kLead, format::kAreaBlockBytes, 0);
        std::copy(data, data + size, image.begin() + kLead);
        fuzz::check(format::find_areas(image) == std::vector<std::size_t>{kLead});
    }
    format::find_areas(bytes);

    // The bytes as an executable, the area anywhere in it or past it.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(size, 3); ++i) {
        offset = offset << 8 | data[i];
    }
    format::check_executable(bytes, offset, format::kAreaBytes);
    format::check_executable(bytes, offset % (size + 1), size - offset % (size + 1));
    std::string error;
    if (format::locate_extended(bytes, error)) {
        const auto grown = format::replace_extended(bytes, format::build_extended({"x"}), error);
        fuzz::check(grown && format::locate_extended(*grown, error));
    }
    return 0;
}
