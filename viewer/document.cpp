#include "viewer/document.h"

namespace viewer {

DocumentState g_document;

namespace {

std::uint16_t low_half(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

void document_startup(const std::uint8_t* block) {
    g_document.document = block;
    g_document.index = block + low_half(block);
    g_document.line_count = static_cast<std::int16_t>(low_half(block + 4));
    g_document.last_line = static_cast<std::int16_t>(g_document.line_count - 1);
    g_document.page_lines =
        g_document.line_count >= kPageLines ? kPageLines : g_document.line_count;
}

const char* line_text(std::int16_t line) {
    const std::uint16_t entry = static_cast<std::uint16_t>(low_half(g_document.document) +
                                                           4 * static_cast<std::uint16_t>(line));
    return reinterpret_cast<const char*>(g_document.document +
                                         low_half(g_document.document + entry));
}

}  // namespace viewer
