#include "viewer/search_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "input/keys.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/search_dialog.h"
#include "viewer/text_search.h"
#include "viewer/wrapped_lines.h"

namespace viewer {

namespace {

// Document lines are at most as long as a screen row is wide (80); a line
// of a stock block is searched no further than one character more, so an
// unterminated run in a damaged block stays bounded.
constexpr std::size_t kSearchedLength = console::kColumns + 1;

// Row 2 on the status window's light grey: red (04) for the title and the
// two keys, black (00) for the rest, character 179 as the two separators.
constexpr const char* kSearchStatusLine =
    " |04[ SEARCH MODE ]|00           "
    "\xB3"
    " Find Again |04Space bar|00 "
    "\xB3"
    "              End Search |04ESC ";

constexpr std::int16_t kMatchBackground = 4;

// A line spread over rows is searched as the one line it is, except in the
// page, which keeps to its budget of bytes fetched at start and searches
// row by row, as a reader in block 1 does.
#if defined(__EMSCRIPTEN__)
constexpr bool kJoinWrappedLines = false;
#else
constexpr bool kJoinWrappedLines = true;
#endif

// The pattern as the dialog left it, and whether letters fold: a-z in the
// text match the pattern's capitals unless the search is case-sensitive.
struct Pattern {
    std::string_view text;
    bool fold_letters;
};

Pattern pattern_of(const SearchState& search) {
    return {search.pattern, search.case_sensitive == 0};
}

// The bytes of `line` that are searched, read in place.
std::string_view searched_text(const Document& document, LineNumber line) {
    const char* text = document.line(line);
    const std::size_t length = document.line_starts != nullptr
                                   ? std::min(document.line_length(line), kSearchedLength)
                                   : strnlen(text, kSearchedLength);
    return {text, length};
}

bool line_has_match(const Document& document, LineNumber line, const Pattern& pattern) {
    const std::string_view text = searched_text(document, line);
    const char* end = text.data() + text.size();
    return find_pattern(text.data(), end, pattern.text, pattern.fold_letters) != end;
}

// The first line from `from` on that holds the pattern, or the line count
// when none does. A line table is scanned in one run from the line's first
// byte to the text's end (a match never spans a NUL, so never two lines),
// and the line is found from the match's place in the table. A stock block
// is small, and is searched line by line, as any other source of lines
// would be.
#if !defined(__EMSCRIPTEN__)
// The first row from `from` on that holds the pattern in a document whose
// rows are read from elsewhere (a file's): the rows known in the text's
// order first, then more as they are read; a run of rows in a line table's
// layout is scanned in one go, as a line table is.
LineNumber first_source_row_match(const Document& document, LineNumber from, const Pattern& pattern,
                                  SearchInterrupt* interrupt, bool& stopped) {
    LineNumber line = from;
    do {
        const LineNumber known =
            interrupt != nullptr ? interrupt->rows_in_order(document) : document.line_count;
        while (line < known) {
            RowRun run;
            if (!document.rows->row_run(line, run) || line < run.first ||
                line >= run.first + run.count) {
                if (line_has_match(document, line, pattern)) {
                    return line;
                }
                ++line;
                continue;
            }
            const LineNumber run_end = std::min(run.first + run.count, known);
            const std::uint32_t* starts = run.starts;
            const char* end = run_end == run.first + run.count
                                  ? run.text + run.size
                                  : run.text + starts[run_end - run.first];
            const char* found = find_pattern(run.text + starts[line - run.first], end, pattern.text,
                                             pattern.fold_letters);
            if (found != end) {
                const auto offset = static_cast<std::uint32_t>(found - run.text);
                const std::uint32_t* after = std::upper_bound(
                    starts + (line - run.first), starts + (run_end - run.first), offset);
                return run.first + static_cast<LineNumber>(after - starts) - 1;
            }
            if (interrupt != nullptr && interrupt->asked()) {
                stopped = true;
                return document.line_count;
            }
            line = run_end;
        }
    } while (interrupt != nullptr && !interrupt->asked() && interrupt->read_more());
    stopped = stopped || (interrupt != nullptr && interrupt->asked());
    return document.line_count;
}
#endif

LineNumber first_row_match(const Document& document, LineNumber from, const Pattern& pattern,
                           [[maybe_unused]] SearchInterrupt* interrupt,
                           [[maybe_unused]] bool& stopped) {
    if (document.line_starts == nullptr) {
#if !defined(__EMSCRIPTEN__)
        if (document.rows != nullptr) {
            return first_source_row_match(document, from, pattern, interrupt, stopped);
        }
#endif
        for (LineNumber line = from; line < document.line_count; ++line) {
            if (line_has_match(document, line, pattern)) {
                return line;
            }
        }
        return document.line_count;
    }
    if (from >= document.line_count) {
        return document.line_count;
    }
    const char* end = document.text + document.text_size;
    const char* found = find_pattern(document.line(from), end, pattern.text, pattern.fold_letters);
    if (found == end) {
        return document.line_count;
    }
    const auto offset = static_cast<std::uint32_t>(found - document.text);
    const std::uint32_t* starts_end = document.line_starts + document.line_count;
    const std::uint32_t* after = std::upper_bound(document.line_starts + from, starts_end, offset);
    return static_cast<LineNumber>(after - document.line_starts) - 1;
}

// The first line from `from` on where a match starts: in one row, or in a
// line that wrapping spread over several, joined again (the scan of the
// rows cannot see a match across a break).
LineNumber first_match_line(const Document& document, LineNumber from, const Pattern& pattern,
                            SearchInterrupt* interrupt, bool& stopped) {
    const LineNumber in_a_row = first_row_match(document, from, pattern, interrupt, stopped);
    if constexpr (kJoinWrappedLines) {
        if (document.continuation_count > 0 && !stopped) {
            if (interrupt == nullptr) {
                return first_wrapped_match_row(document, from, in_a_row, pattern.text,
                                               pattern.fold_letters);
            }
            return first_wrapped_match_row(document, from, in_a_row, pattern.text,
                                           pattern.fold_letters, [&] {
                                               stopped = stopped || interrupt->asked();
                                               return stopped;
                                           });
        }
    }
    return in_a_row;
}

// The search's place in the document: the first line holding the pattern at
// or after `searched_from`. Pages come in increasing order, so one scan
// answers for every page up to the match, and the text between two matches
// is read once.
struct MatchCursor {
    LineNumber searched_from = 0;
    LineNumber match_line = 0;
    bool known = false;
    bool stopped = false;  // the reader stopped the scan (Ctrl-C)
};

// The dialog never hands over an empty pattern; an empty one would match
// everywhere without advancing, so it is taken to match nothing.
bool page_has_match(const Document& document, const Pattern& pattern, LineNumber page_start,
                    MatchCursor& cursor, SearchInterrupt* interrupt) {
    if (pattern.text.empty() || document.page_lines <= 0) {
        return false;
    }
    if (!cursor.known || page_start < cursor.searched_from || cursor.match_line < page_start) {
        cursor.searched_from = page_start;
#if defined(__EMSCRIPTEN__)
        // The page's searches are short, and it keeps to its budget.
        interrupt = nullptr;
#else
        if (interrupt != nullptr) {
            interrupt->watch(true);
        }
#endif
        cursor.match_line =
            first_match_line(document, page_start, pattern, interrupt, cursor.stopped);
#if !defined(__EMSCRIPTEN__)
        if (interrupt != nullptr) {
            // The page of the match and the one after it are read in order
            // too, so that none shows rows from elsewhere in the text.
            while (!cursor.stopped && cursor.match_line < document.line_count &&
                   interrupt->rows_in_order(document) <=
                       cursor.match_line + 2 * document.page_lines &&
                   interrupt->read_more()) {
            }
            interrupt->watch(false);
        }
#endif
        cursor.known = true;
    }
    return cursor.match_line <= page_start + document.page_lines - 1;
}

// Red background under every match; the search goes on after each match,
// so matches never overlap (AA in AAAA is two, in AAA one).
void highlight_matches(const Document& document, screen::TextWindow& window, const Pattern& pattern,
                       LineNumber page_start) {
    const auto length = static_cast<std::int16_t>(pattern.text.size());
    for (std::int16_t row = 1; row <= document.page_lines; ++row) {
        // A wrapped line's rows are marked from the line joined again, below.
        if constexpr (kJoinWrappedLines) {
            if (in_wrapped_line(document, page_start + row - 1)) {
                continue;
            }
        }
        const std::string_view text = searched_text(document, page_start + row - 1);
        const char* end = text.data() + text.size();
        for (const char* found = find_pattern(text.data(), end, pattern.text, pattern.fold_letters);
             found != end;
             found = find_pattern(found + length, end, pattern.text, pattern.fold_letters)) {
            const auto offset = static_cast<std::int16_t>(found - text.data());
            screen::recolour_run(window, static_cast<std::int16_t>(offset + 1), row,
                                 kMatchBackground, length);
        }
    }
    if constexpr (kJoinWrappedLines) {
        wrapped_match_runs(document, page_start, page_start + document.page_lines - 1, pattern.text,
                           pattern.fold_letters, [&](LineNumber row, int column, int cells) {
                               screen::recolour_run(window, static_cast<std::int16_t>(column),
                                                    static_cast<std::int16_t>(row - page_start + 1),
                                                    kMatchBackground,
                                                    static_cast<std::int16_t>(cells));
                           });
    }
}

void show_page(const Document& document, screen::TextWindow& window, const Pattern& pattern,
               LineNumber page_start) {
    screen::clear(window);
    for (std::int16_t k = 1; k <= document.page_lines; ++k) {
        screen::write_text(window, document.line(page_start + k - 1), 1, k);
    }
    highlight_matches(document, window, pattern, page_start);
}

// The key that ends the wait on a shown page: Space (find again) or Esc
// (stop here). Every other key is dropped; a pager's reader also has less's
// q, Q and ZZ for Esc and n for Space.
std::int16_t wait_on_shown_page(SearchKeys keys) {
    // The page has no pager in it, and keeps to its budget of bytes.
    if (!kJoinWrappedLines || keys == SearchKeys::kStock) {
        return input::key_wait(" \x1b", "", 0);
    }
    bool after_z = false;
    for (;;) {
        const std::int16_t key = input::key_code(input::read_console_key());
        if (key == input::kKeySpace || key == 'n') {
            return input::kKeySpace;
        }
        if (key == input::kKeyEsc || key == 'q' || key == 'Q' || (after_z && key == 'Z')) {
            return input::kKeyEsc;
        }
        after_z = key == 'Z';
    }
}

}  // namespace

void search_mode(Document& document, const ViewerScreen& windows, SearchState& search,
                 SearchKeys keys) {
    if (search_dialog(search) == 0) {
        return;
    }
    search_pages(document, windows, search, document.top_line, keys);
}

void search_pages(Document& document, const ViewerScreen& windows, const SearchState& search,
                  LineNumber page_start, SearchKeys keys) {
    const Pattern pattern = pattern_of(search);
    // A search that starts on the final page looks at it once: the mark is
    // set before the first page is examined, not only after an advance.
    bool final_page = shows_last_line(document, page_start);
    screen::write_pipe_coded(windows.status, kSearchStatusLine, 1, 1);

    MatchCursor cursor;
    for (;;) {
        if (page_has_match(document, pattern, page_start, cursor, search.interrupt)) {
            show_page(document, windows.text, pattern, page_start);
            if (wait_on_shown_page(keys) == input::kKeyEsc) {
                document.top_line = page_start;
                return;
            }
        }
        if (cursor.stopped) {
            // Stopped by the reader: back to the page the search began on.
            return;
        }
        if (final_page) {
            screen::message_box("  End of Search!  ", 0, 12, 0, 7, 1500);
            return;
        }
        page_start = next_page_start(document, page_start);
        final_page = shows_last_line(document, page_start);
    }
}

}  // namespace viewer
