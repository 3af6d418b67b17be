#include "viewer/search_mode.h"

#include <cstring>

#include "console/console.h"
#include "input/keys.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/search_dialog.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

// Document lines are at most as long as a screen row is wide (80); a copy
// holds one character more and a NUL, and a longer line is searched only as
// far as that.
constexpr std::size_t kCopyLength = console::kColumns + 1;

// Row 2 on the status window's light grey: red (04) for the title and the
// two keys, black (00) for the rest, character 179 as the two separators.
constexpr const char* kSearchStatusLine =
    " |04[ SEARCH MODE ]|00           "
    "\xB3"
    " Find Again |04Space bar|00 "
    "\xB3"
    "              End Search |04ESC ";

constexpr std::int16_t kMatchBackground = 4;

struct LineCopy {
    char text[kCopyLength + 1];
};

// A copy of the line, with a-z made capitals unless the search is
// case-sensitive; no other character is folded.
LineCopy searchable_copy(const Document& document, LineNumber line) {
    LineCopy copy{};
    std::strncpy(copy.text, document.line(line), kCopyLength);
    copy.text[kCopyLength] = '\0';
    if (g_case_sensitive == 0) {
        input::ascii_capitals(copy.text);
    }
    return copy;
}

// The dialog never hands over an empty pattern; an empty one would match
// everywhere without advancing, so it is taken to match nothing.
bool page_has_match(const Document& document, LineNumber page_start) {
    if (g_search_pattern[0] == '\0') {
        return false;
    }
    for (LineNumber k = 0; k < document.page_lines; ++k) {
        const LineCopy copy = searchable_copy(document, static_cast<LineNumber>(page_start + k));
        if (std::strstr(copy.text, g_search_pattern) != nullptr) {
            return true;
        }
    }
    return false;
}

// Red background under every match; the search goes on after each match,
// so matches never overlap (AA in AAAA is two, in AAA one).
void highlight_matches(const Document& document, LineNumber page_start) {
    const auto length = static_cast<std::int16_t>(std::strlen(g_search_pattern));
    for (std::int16_t row = 1; row <= document.page_lines; ++row) {
        const LineCopy copy =
            searchable_copy(document, static_cast<LineNumber>(page_start + row - 1));
        for (const char* found = std::strstr(copy.text, g_search_pattern); found != nullptr;
             found = std::strstr(found + length, g_search_pattern)) {
            const auto offset = static_cast<std::int16_t>(found - copy.text);
            screen::recolour_run(*g_text_window, static_cast<std::int16_t>(offset + 1), row,
                                 kMatchBackground, length);
        }
    }
}

void show_page(const Document& document, LineNumber page_start) {
    screen::clear(*g_text_window);
    for (std::int16_t k = 1; k <= document.page_lines; ++k) {
        screen::write_text(*g_text_window,
                           document.line(static_cast<LineNumber>(page_start + k - 1)), 1, k);
    }
    highlight_matches(document, page_start);
}

}  // namespace

void search_mode(Document& document) {
    if (search_dialog() == 0) {
        return;
    }
    LineNumber page_start = document.top_line;
    // A search that starts on the final page looks at it once: the mark is
    // set before the first page is examined, not only after an advance.
    bool final_page = shows_last_line(document, page_start);
    screen::write_pipe_coded(*g_status_window, kSearchStatusLine, 1, 1);

    for (;;) {
        if (page_has_match(document, page_start)) {
            show_page(document, page_start);
            if (input::key_wait(" \x1b", "", 0) == input::kKeyEsc) {
                document.top_line = page_start;
                return;
            }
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
