#include "viewer/document.h"

#include "format/document_block.h"

namespace viewer {

DocumentState g_document;

void document_startup(const std::uint8_t* block) {
    g_document.document = block;
    g_document.index = block + format::index_offset(block);
    g_document.line_count = format::line_count(block);
    g_document.last_line = static_cast<std::int16_t>(g_document.line_count - 1);
    g_document.page_lines =
        g_document.line_count >= kPageLines ? kPageLines : g_document.line_count;
}

const char* line_text(std::int16_t line) {
    return reinterpret_cast<const char*>(g_document.document +
                                         format::line_offset(g_document.document, line));
}

}  // namespace viewer
