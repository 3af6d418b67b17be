#pragma once

#include <cstdint>

#include "console/console.h"

namespace viewer {

// A line of the document by its index from 0, and a count of lines. Signed
// 16 bits, as the block's line count reads: every sum of line numbers below
// is taken back to this type, so it wraps the way the stored state does.
using LineNumber = std::int16_t;

// The status bar takes screen rows 1-3 (its bevel rows and the bar); a
// full page of the text window fills the rows below it, 4-25.
constexpr int kStatusBarRows = 3;
constexpr LineNumber kPageLines = console::kRows - kStatusBarRows;

// One document over a document block (its layout and 16-bit reading rules
// are in format/document_block.h), with the top line the viewer shows. The
// block is read in place and must outlive the record.
struct Document {
    const std::uint8_t* block = nullptr;  // start of the block
    const std::uint8_t* index = nullptr;  // block + low 16 bits of the index offset
    LineNumber line_count = 0;
    LineNumber last_line = -1;
    LineNumber page_lines = 0;  // rows shown at once: kPageLines, or fewer lines
    LineNumber top_line = 0;    // the line on the text window's first row

    // The NUL-terminated text of `line` (0 to last_line), read in place in
    // the block; nothing is checked.
    const char* line(LineNumber line) const;
};

// The document over the block at `block`, top line 0; nothing is checked.
Document document_startup(const std::uint8_t* block);

// Whether the page from `start` shows the document's last line.
bool shows_last_line(const Document& document, LineNumber start);

// Where the page after the one from `start` begins: page_lines further on
// when a whole page fits there, otherwise the final page, whose last row is
// the last line and which may overlap the page before it.
LineNumber next_page_start(const Document& document, LineNumber start);

}  // namespace viewer
