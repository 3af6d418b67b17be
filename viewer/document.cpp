#include "viewer/document.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "format/document_block.h"
#include "format/extended_document.h"

namespace viewer {

namespace {

LineNumber page_lines_for(LineNumber line_count) {
    return line_count >= kPageLines ? kPageLines : line_count;
}

}  // namespace

const char* Document::line(LineNumber line) const {
#if !defined(__EMSCRIPTEN__)
    // The page shows packed documents only; a text file's rows come from
    // their source.
    if (rows != nullptr) {
        std::size_t length = 0;
        return rows->row(line, length);
    }
#endif
    if (line_starts != nullptr) {
        return text + line_starts[line];
    }
    // A stock block addresses its index with 16 bits, so only the low 16
    // bits of the line number count there.
    return reinterpret_cast<const char*>(
        block + format::line_offset(block, static_cast<std::int16_t>(line)));
}

std::size_t Document::line_length(LineNumber line) const {
#if !defined(__EMSCRIPTEN__)
    if (rows != nullptr) {
        std::size_t length = 0;
        rows->row(line, length);
        return length;
    }
#endif
    if (line_starts == nullptr) {
        return std::strlen(this->line(line));
    }
    // The lines lie one after another, so a line ends one byte (its NUL)
    // before the next begins, and the last one before the text's end.
    const std::size_t end = line < last_line ? line_starts[line + 1] : text_size;
    return end - line_starts[line] - 1;
}

Document document_startup(const std::uint8_t* block) {
    Document document;
    document.block = block;
    document.index = block + format::index_offset(block);
    document.line_count = format::line_count(block);
    // The last line index of a block's count is taken back to 16 bits, as
    // the block's readers have always taken it.
    document.last_line = static_cast<std::int16_t>(document.line_count - 1);
    document.page_lines = page_lines_for(document.line_count);
    return document;
}

Document document_from_table(const char* text, std::size_t text_size,
                             const std::uint32_t* line_starts, LineNumber line_count) {
    Document document;
    document.text = text;
    document.text_size = text_size;
    document.line_starts = line_starts;
    document.line_count = line_count;
    document.last_line = line_count - 1;
    document.page_lines = page_lines_for(line_count);
    return document;
}

Document document_extended(const std::uint8_t* document) {
    const format::LineTable table = format::extended_table(document);
    Document shown = document_from_table(table.text, table.text_size, table.starts,
                                         static_cast<LineNumber>(table.count));
    // A document packed from wrapped lines says where it wrapped them; the
    // page, which searches row by row, leaves the record unread.
#if !defined(__EMSCRIPTEN__)
    const std::span<const format::RowContinuation> continuations =
        format::extended_continuations(document);
    shown.continuations = continuations.data();
    shown.continuation_count = continuations.size();
#endif
    return shown;
}

bool shows_last_line(const Document& document, LineNumber start) {
    return document.page_lines <= 0 || start + document.page_lines - 1 >= document.last_line;
}

LineNumber next_page_start(const Document& document, LineNumber start) {
    if (start + 2 * document.page_lines - 1 < document.last_line) {
        return start + document.page_lines;
    }
    return document.last_line - document.page_lines + 1;
}

}  // namespace viewer
