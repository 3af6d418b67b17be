#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/document.h"

namespace viewer {

// A line of the source that wrapping spread over several rows, joined again
// as the line it is: a break that took the place of spaces is one space, a
// break inside a word is nothing, and the indentation a continuing row
// begins with is left out. Each byte of `text` is known by its place on
// screen, so that a match in the line can be marked on the rows it covers.
struct JoinedLine {
    LineNumber first_row = 0;
    LineNumber last_row = 0;
    std::string text;
    // Per byte of `text`: its row, and its column from 1, or column 0 for
    // the space that stands for a break (no cell shows it).
    struct Place {
        LineNumber row;
        int column;
    };
    std::vector<Place> places;
};

// Whether `row` belongs to a line spread over more than one row.
bool in_wrapped_line(const Document& document, LineNumber row);

// The wrapped lines with a row at or after `from`, one after another, from
// the one that holds `from`, each joined from its rows.
class WrappedLines {
  public:
    WrappedLines(const Document& document, LineNumber from);
    // The next wrapped line, or false when there is none.
    bool next(JoinedLine& line);

  private:
    const Document& document_;
    std::size_t at_;  // the next line's first continuation
};

// The first row from `from` on, and before `before`, where a match in a
// wrapped line starts; `before` when there is none. With `fold_letters`
// a-z in the text match the pattern's capitals, as the search has it.
// Every so many lines `stop` (when given) is asked whether to stop: then
// `before` comes back.
LineNumber first_wrapped_match_row(const Document& document, LineNumber from, LineNumber before,
                                   std::string_view pattern, bool fold_letters,
                                   const std::function<bool()>& stop = {});

// Every match in the wrapped lines that show on rows `first_row` to
// `last_row`, as runs of cells on those rows: mark(row, column from 1,
// cells) for each. Matches do not overlap within a line.
void wrapped_match_runs(const Document& document, LineNumber first_row, LineNumber last_row,
                        std::string_view pattern, bool fold_letters,
                        const std::function<void(LineNumber, int, int)>& mark);

}  // namespace viewer
