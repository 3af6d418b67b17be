#include "viewer/file_lines.h"

#include <algorithm>

namespace viewer {

namespace {

// The file line that continuation i goes on with: its row, less the
// continuations up to and with it.
LineNumber line_of_continuation(const Document& document, std::size_t i) {
    return static_cast<LineNumber>(document.continuations[i].row) - static_cast<LineNumber>(i) - 1;
}

}  // namespace

LineNumber file_line_count(const Document& document) {
    return document.line_count - static_cast<LineNumber>(document.continuation_count);
}

LineNumber file_line_of_row(const Document& document, LineNumber row) {
    const format::RowContinuation* first = document.continuations;
    const format::RowContinuation* last = first + document.continuation_count;
    const auto* after = std::upper_bound(
        first, last, row, [](LineNumber wanted, const format::RowContinuation& continuation) {
            return wanted < static_cast<LineNumber>(continuation.row);
        });
    return row - static_cast<LineNumber>(after - first);
}

LineNumber first_row_of_file_line(const Document& document, LineNumber line) {
    if (line >= file_line_count(document)) {
        return document.line_count;
    }
    // Every continuation of a line before `line` puts its first row one
    // further down.
    std::size_t low = 0;
    std::size_t high = document.continuation_count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (line_of_continuation(document, middle) < line) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return line + static_cast<LineNumber>(low);
}

}  // namespace viewer
