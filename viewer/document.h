#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "format/row_continuation.h"

namespace viewer {

// A line of the document by its index from 0, and a count of lines. 32 bits
// carry documents of any length the tools pack (ten million lines and more);
// every sum of line numbers below stays far from the type's limit, and the
// one product, the read percentage, is taken in double precision.
using LineNumber = std::int32_t;

// The status bar takes screen rows 1-3 (its bevel rows and the bar); a
// full page of the text window fills the rows below it, 4-25.
constexpr int kStatusBarRows = 3;
constexpr LineNumber kPageLines = console::kRows - kStatusBarRows;

// One document, with the top line the viewer shows. Its lines come from one
// of two places, both read in place and never copied; they must outlive the
// record:
//  - a stock document block (layout and 16-bit reading rules in
//    format/document_block.h): `block` and `index` are set;
//  - a line table: `text` holds the lines one after another in order, each
//    its bytes in the reader's code page (at most 80, no NUL) and a NUL, `text_size`
//    bytes in all up to and with the last line's NUL, and `line_starts`
//    holds line_count offsets from `text`, line i's first byte at
//    text + line_starts[i]. This is how documents larger than a stock block
//    (and texts given on the command line) are shown; the search scans the
//    text in one run.
// Rows read from elsewhere as they are shown, for a text too large to hold:
// row `row`'s NUL-terminated bytes (at most 80, no control byte) and their
// length, valid until rows of another part of the text are asked for.
// Rows next to each other laid out as a line table: rows `first` to
// first + count - 1, row first + i's bytes at text + starts[i] and a NUL
// after each, `size` bytes in all.
struct RowRun {
    const char* text = nullptr;
    std::size_t size = 0;
    const std::uint32_t* starts = nullptr;
    LineNumber first = 0;
    LineNumber count = 0;
};

class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual const char* row(LineNumber row, std::size_t& length) const = 0;
    // The run of rows that holds `row`, valid as row()'s bytes are, so that
    // a search scans it in one go; false when rows come one at a time.
    virtual bool row_run(LineNumber /*row*/, RowRun& /*run*/) const { return false; }
};

struct Document {
    const std::uint8_t* block = nullptr;  // start of the stock block, or null
    const std::uint8_t* index = nullptr;  // block + low 16 bits of the index offset
    const char* text = nullptr;           // the line table's text, or null
    std::size_t text_size = 0;
    const std::uint32_t* line_starts = nullptr;
    LineNumber line_count = 0;
    LineNumber last_line = -1;
    LineNumber page_lines = 0;  // rows shown at once: kPageLines, or fewer lines
    LineNumber top_line = 0;    // the line on the text window's first row
    // The rows that go on with the line of the row above them, in order of
    // rows, when the document kept where its lines were wrapped; they must
    // outlive the record. None: every row is a line of its own. A text
    // file's line numbers and the search across a wrap read them.
    const format::RowContinuation* continuations = nullptr;
    std::size_t continuation_count = 0;
    // Where the rows come from when neither a block nor a line table holds
    // them, or null.
    const RowSource* rows = nullptr;

    // The NUL-terminated text of `line` (0 to last_line), read in place;
    // nothing is checked.
    const char* line(LineNumber line) const;
    // The number of bytes of `line` before its NUL.
    std::size_t line_length(LineNumber line) const;
};

// The document over the stock block at `block`, top line 0; nothing is
// checked. Its counts are read by the block's 16-bit rules: a line count
// with its top bit set reads as negative, a document without a page.
Document document_startup(const std::uint8_t* block);

// The document over a line table (see Document), top line 0. `line_count`
// must be 0 or more; nothing else is checked.
Document document_from_table(const char* text, std::size_t text_size,
                             const std::uint32_t* line_starts, LineNumber line_count);

// The document over the extended document at `document`
// (format/extended_document.h), a line table in place: its text after the
// header, its line index as the line starts. A line count past what the
// packer makes is taken as far as that; nothing else is checked.
Document document_extended(const std::uint8_t* document);

// Whether the page from `start` shows the document's last line. A document
// without a page to show (page lines 0 or negative) shows all there is.
bool shows_last_line(const Document& document, LineNumber start);

// Where the page after the one from `start` begins: page_lines further on
// when a whole page fits there, otherwise the final page, whose last row is
// the last line and which may overlap the page before it.
LineNumber next_page_start(const Document& document, LineNumber start);

}  // namespace viewer
