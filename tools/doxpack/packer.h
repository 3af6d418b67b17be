#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/document_area.h"
#include "format/document_block.h"
#include "format/extended_document.h"
#include "text/intake.h"

namespace doxpack {

// What a block of `limit` bytes is, in the words of the one who packs it:
// the phrase ends "holds at most N" and may explain N.
struct BlockLimit {
    std::size_t bytes = 0;
    std::string_view holder;  // "a reader", "a document block"
    std::string_view gloss;   // "" or " (about 590 lines like the built-in one)"
};
// What a reader built from the program holds, and what 16-bit offsets reach.
constexpr BlockLimit kReaderLimit{format::kAreaBlockBytes, "a reader",
                                  " (about 590 lines like the built-in one)"};
constexpr BlockLimit kBlockLimit{format::kAddressableBytes, "a document block", ""};
// What a reader holds as an extended document; the limit is taken in the
// stock block's count, whose header is 26 bytes shorter and which has no
// padding before the index, so that the extended document itself stays
// within format::kMaxDocumentBytes.
constexpr BlockLimit kExtendedLimit{
    format::kMaxDocumentBytes - (format::kExtendedHeaderBytes - format::kHeaderBytes + 3),
    "a reader", ""};

// The first line whose text and index entry no longer fit in the limit, or
// nothing when the whole block fits.
std::optional<text::TextError> check_fits(const std::vector<std::string>& lines,
                                          const BlockLimit& limit);

// That fault for a document whose block would take `needed` bytes, the
// line at index `first_line_over` being the first that goes past the limit.
text::TextError too_long_fault(std::size_t needed, std::size_t first_line_over,
                               const BlockLimit& limit);

// A C++ source defining format::g_document_area with `block` in block 1.
std::string area_source(std::span<const std::uint8_t> block);

}  // namespace doxpack
