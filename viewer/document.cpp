#include "viewer/document.h"

#include "format/document_block.h"

namespace viewer {

const char* Document::line(LineNumber line) const {
    return reinterpret_cast<const char*>(block + format::line_offset(block, line));
}

Document document_startup(const std::uint8_t* block) {
    Document document;
    document.block = block;
    document.index = block + format::index_offset(block);
    document.line_count = format::line_count(block);
    document.last_line = static_cast<LineNumber>(document.line_count - 1);
    document.page_lines = document.line_count >= kPageLines ? kPageLines : document.line_count;
    return document;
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
