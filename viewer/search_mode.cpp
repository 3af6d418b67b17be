#include "viewer/search_mode.h"

#include <cstring>

#include "input/keys.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/document.h"
#include "viewer/search_dialog.h"
#include "viewer/viewer.h"

namespace viewer {

namespace {

// Document lines are at most 80 characters; a copy holds up to 81 and a NUL,
// and a longer line is searched only as far as that.
constexpr std::size_t kCopyLength = 81;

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
LineCopy searchable_copy(std::int16_t line) {
    LineCopy copy{};
    std::strncpy(copy.text, line_text(line), kCopyLength);
    copy.text[kCopyLength] = '\0';
    if (g_case_sensitive == 0) {
        input::ascii_capitals(copy.text);
    }
    return copy;
}

// The dialog never hands over an empty pattern; an empty one would match
// everywhere without advancing, so it is taken to match nothing.
bool page_has_match(std::int16_t page_start) {
    if (g_search_pattern[0] == '\0') {
        return false;
    }
    for (std::int16_t k = 0; k < g_document.page_lines; ++k) {
        const LineCopy copy = searchable_copy(static_cast<std::int16_t>(page_start + k));
        if (std::strstr(copy.text, g_search_pattern) != nullptr) {
            return true;
        }
    }
    return false;
}

// Red background under every match; the search goes on after each match,
// so matches never overlap (AA in AAAA is two, in AAA one).
void highlight_matches(std::int16_t page_start) {
    const auto length = static_cast<std::int16_t>(std::strlen(g_search_pattern));
    for (std::int16_t row = 1; row <= g_document.page_lines; ++row) {
        const LineCopy copy = searchable_copy(static_cast<std::int16_t>(page_start + row - 1));
        for (const char* found = std::strstr(copy.text, g_search_pattern); found != nullptr;
             found = std::strstr(found + length, g_search_pattern)) {
            const auto offset = static_cast<std::int16_t>(found - copy.text);
            screen::recolour_run(*g_text_window, static_cast<std::int16_t>(offset + 1), row,
                                 kMatchBackground, length);
        }
    }
}

void show_page(std::int16_t page_start) {
    screen::clear(*g_text_window);
    for (std::int16_t k = 1; k <= g_document.page_lines; ++k) {
        screen::write_text(*g_text_window, line_text(static_cast<std::int16_t>(page_start + k - 1)),
                           1, k);
    }
    highlight_matches(page_start);
}

}  // namespace

void search_mode() {
    if (search_dialog() == 0) {
        return;
    }
    const int page_lines = g_document.page_lines;
    const int last_line = g_document.last_line;
    auto page_start = g_document.top_line;
    // A search that starts on the final page looks at it once: the mark is
    // set before the first page is examined, not only after an advance.
    bool final_page = page_start + page_lines - 1 >= last_line;
    screen::write_pipe_coded(*g_status_window, kSearchStatusLine, 1, 1);

    for (;;) {
        if (page_has_match(page_start)) {
            show_page(page_start);
            if (input::key_wait(" \x1b", "", 0) == input::kKeyEsc) {
                g_document.top_line = page_start;
                return;
            }
        }
        if (final_page) {
            screen::message_box("  End of Search!  ", 0, 12, 0, 7, 1500);
            return;
        }
        // The next page starts P lines on, unless that would leave less than
        // a whole page below it: then the final page, which may overlap.
        if (page_start + 2 * page_lines - 1 < last_line) {
            page_start = static_cast<std::int16_t>(page_start + page_lines);
        } else {
            page_start = static_cast<std::int16_t>(last_line - page_lines + 1);
        }
        final_page = page_start + page_lines - 1 >= last_line;
    }
}

}  // namespace viewer
