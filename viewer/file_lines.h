#pragma once

#include "viewer/document.h"

namespace viewer {

// The lines of the text a document was made from, as less, grep -n and
// compilers count them, against the rows the viewer shows: a line wrapped
// over three rows is one line. Lines and rows count from 0 here; without
// the document's continuations every row is a line.

// How many lines the rows make.
LineNumber file_line_count(const Document& document);
// The line that `row` shows (part of).
LineNumber file_line_of_row(const Document& document, LineNumber row);
// The row that `line` begins on; past the last line, the row count.
LineNumber first_row_of_file_line(const Document& document, LineNumber line);

}  // namespace viewer
