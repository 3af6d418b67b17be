#include "viewer/document.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "format/document_block.h"
#include "format/extended_document.h"

namespace viewer {

namespace {

// Page lines from the line count: a full page, or every line of a short
// document.
void set_line_count(Document& document, LineNumber line_count) {
    document.line_count = line_count;
    document.last_line = static_cast<LineNumber>(document.line_count - 1);
    document.page_lines = document.line_count >= kPageLines ? kPageLines : document.line_count;
}

}  // namespace

const char* Document::line(LineNumber line) const {
    if (extended) {
        return reinterpret_cast<const char*>(
            block + format::extended_line_offset(index, static_cast<std::size_t>(line)));
    }
    return reinterpret_cast<const char*>(block + format::line_offset(block, line));
}

Document document_startup(const std::uint8_t* block) {
    Document document;
    document.block = block;
    document.index = block + format::index_offset(block);
    set_line_count(document, format::line_count(block));
    return document;
}

Document document_extended(const std::uint8_t* document) {
    Document extended;
    extended.block = document;
    extended.index = document + format::extended_index_offset(document);
    extended.extended = true;
    // The viewer and search mode add up to two pages to a line number: a
    // document of more lines than that leaves room for shows as many as it
    // does, rather than a sum that wraps negative.
    constexpr auto kCountable =
        static_cast<std::uint32_t>(std::numeric_limits<LineNumber>::max() - 2 * kPageLines);
    set_line_count(extended, static_cast<LineNumber>(
                                 std::min(format::extended_line_count(document), kCountable)));
    return extended;
}

bool shows_last_line(const Document& document, LineNumber start) {
    return static_cast<LineNumber>(start + document.page_lines - 1) >= document.last_line;
}

LineNumber next_page_start(const Document& document, LineNumber start) {
    if (static_cast<LineNumber>(start + 2 * document.page_lines - 1) < document.last_line) {
        return static_cast<LineNumber>(start + document.page_lines);
    }
    return static_cast<LineNumber>(document.last_line - document.page_lines + 1);
}

}  // namespace viewer
