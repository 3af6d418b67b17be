/*
 * Finds pattern matches that may run across the rows of a wrapped line. WrappedLines walks the
 * document's continuation records, which have to be in ascending row order, and joins each group
 * of adjacent rows into one text with a parallel list of screen places. Both search functions run
 * find_pattern over that text and turn the byte offsets of a match back into rows and columns
 * through the list, so text and places must stay equally long.
 */
#include "viewer/wrapped_lines.h"

#include <algorithm>

#include "viewer/text_search.h"

namespace viewer {

namespace {

// The index of the first continuation at or after `row`.
std::size_t first_continuation_from(const Document& document, LineNumber row) {
    // A binary search; when no continuation lies at or after the row, the result is
    // continuation_count, which callers must check before indexing.
    const format::RowContinuation* first = document.continuations;
    const format::RowContinuation* last = first + document.continuation_count;
    const auto* found = std::lower_bound(
        first, last, row, [](const format::RowContinuation& continuation, LineNumber wanted) {
            return static_cast<LineNumber>(continuation.row) < wanted;
        });
    return static_cast<std::size_t>(found - first);
}

bool is_continuation(const Document& document, LineNumber row) {
    const std::size_t i = first_continuation_from(document, row);
    return i < document.continuation_count &&
           static_cast<LineNumber>(document.continuations[i].row) == row;
}

// Columns count from the start of the row, not from the first byte kept: with 4 bytes skipped, the
// first one added has column 5. A skip longer than the row adds nothing.
void append_row(const Document& document, LineNumber row, std::size_t skipped, JoinedLine& line) {
    const char* text = document.line(row);
    const std::size_t length = document.line_length(row);
    for (std::size_t i = std::min(skipped, length); i < length; ++i) {
        line.text.push_back(text[i]);
        line.places.push_back({row, static_cast<int>(i + 1)});
    }
}

}  // namespace

// The first row of a wrapped line has no continuation record of its own; only the record of the
// row below gives it away.
bool in_wrapped_line(const Document& document, LineNumber row) {
    return document.continuation_count > 0 &&
           (is_continuation(document, row) || is_continuation(document, row + 1));
}

// With continuations on rows 6 and 7, the line covers rows 5 to 7: from row 5 the lookup gives
// index 0 at once, from row 7 it gives 1 and the loop steps back to 0.
WrappedLines::WrappedLines(const Document& document, LineNumber from)
    : document_(document), at_(first_continuation_from(document, from)) {
    // When `from` goes on with a line that began above it, that line counts
    // too: back to its first continuation. (A first continuation at or
    // after `from` can follow another only when `from` is one itself.)
    while (at_ > 0 && at_ < document.continuation_count &&
           document.continuations[at_ - 1].row + 1 == document.continuations[at_].row) {
        --at_;
    }
}

bool WrappedLines::next(JoinedLine& line) {
    if (at_ >= document_.continuation_count) {
        return false;
    }
    line = JoinedLine{};
    const format::RowContinuation* continuations = document_.continuations;
    // Rows outside the document end the record: a reader trusts its packer,
    // but never reads past its lines.
    const auto first_continued = static_cast<LineNumber>(continuations[at_].row);
    if (first_continued < 1 || first_continued >= document_.line_count) {
        at_ = document_.continuation_count;
        return false;
    }
    line.first_row = first_continued - 1;
    append_row(document_, line.first_row, 0, line);
    LineNumber row = line.first_row;
    // A gap in the row numbers ends the line and leaves at_ on the next line's first continuation.
    // Continuations 6, 7 and 10 give rows 5-7, then rows 9-10.
    while (at_ < document_.continuation_count &&
           static_cast<LineNumber>(continuations[at_].row) == row + 1 &&
           row + 1 < document_.line_count) {
        const format::RowContinuation& joint = continuations[at_];
        ++row;
        // The space belongs to the continuing row, so a match that begins with it counts as
        // starting there.
        if (joint.at_space != 0) {
            line.text.push_back(' ');
            line.places.push_back({row, 0});
        }
        append_row(document_, row, joint.indent, line);
        ++at_;
    }
    line.last_row = row;
    return true;
}

LineNumber first_wrapped_match_row(const Document& document, LineNumber from, LineNumber before,
                                   std::string_view pattern, bool fold_letters,
                                   const std::function<bool()>& stop) {
    constexpr int kLinesBetweenStopChecks = 1024;
    WrappedLines lines(document, from);
    JoinedLine line;
    // Lines come in ascending order, so the first match found is the earliest one.
    for (int count = 1; lines.next(line) && line.first_row < before; ++count) {
        if (stop && count % kLinesBetweenStopChecks == 0 && stop()) {
            return before;
        }
        // Only matches that start on a row from `from` on count.
        std::size_t start = 0;
        // If no byte is left from that row on, start equals the text's size and the search of the
        // empty range gives end.
        while (start < line.places.size() && line.places[start].row < from) {
            ++start;
        }
        const char* text = line.text.data();
        const char* end = text + line.text.size();
        const char* found = find_pattern(text + start, end, pattern, fold_letters);
        if (found != end) {
            const LineNumber row = line.places[static_cast<std::size_t>(found - text)].row;
            // A line that begins above `before` can run past it; a match starting there counts as
            // none.
            return std::min(row, before);
        }
    }
    return before;
}

void wrapped_match_runs(const Document& document, LineNumber first_row, LineNumber last_row,
                        std::string_view pattern, bool fold_letters,
                        const std::function<void(LineNumber, int, int)>& mark) {
    if (pattern.empty()) {
        return;
    }
    WrappedLines lines(document, first_row);
    JoinedLine line;
    while (lines.next(line) && line.first_row <= last_row) {
        const char* text = line.text.data();
        const char* end = text + line.text.size();
        // The search begins at the line's start even when that is above first_row, so which
        // matches are chosen doesn't depend on the rows shown: AA in AAAA matches at offsets 0 and
        // 2. Rows outside the range are dropped only when marking.
        for (const char* found = find_pattern(text, end, pattern, fold_letters); found != end;
             found = find_pattern(found + pattern.size(), end, pattern, fold_letters)) {
            // The match's cells, row by row; the space of a break has none.
            const auto first = static_cast<std::size_t>(found - text);
            std::size_t at = first;
            while (at < first + pattern.size()) {
                const JoinedLine::Place place = line.places[at];
                std::size_t run = 1;
                // The column test keeps a break's space alone in its run; without it, column 0
                // would join column 1 of an unindented row. A match of "foo bar" broken at the
                // space, with foo at row 5 columns 78-80 and bar at row 6 after an indent of 2,
                // gives mark(5, 78, 3) and mark(6, 3, 3).
                while (place.column > 0 && at + run < first + pattern.size() &&
                       line.places[at + run].row == place.row &&
                       line.places[at + run].column == place.column + static_cast<int>(run)) {
                    ++run;
                }
                if (place.column > 0 && place.row >= first_row && place.row <= last_row) {
                    mark(place.row, place.column, static_cast<int>(run));
                }
                at += run;
            }
        }
    }
}

}  // namespace viewer
