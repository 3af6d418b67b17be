#include "viewer/pager.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/file_lines.h"
#include "viewer/file_name.h"
#include "viewer/pager_keys.h"
#include "viewer/search_mode.h"
#include "viewer/viewer.h"

namespace viewer {

const PagerHelpRow kPagerHelpRows[] = {
    {"Esc  q  Q  ZZ", "leave the reader"},
    {"Down j e Enter Ctrl-N Ctrl-E", "one line down"},
    {"Up   k y Ctrl-P Ctrl-Y", "one line up"},
    {"PgDn Space f Ctrl-F Ctrl-V", "one page down"},
    {"PgUp b Ctrl-B", "one page up"},
    {"Home g <    End G >", "the first or the last page"},
    {"NUMBER g    NUMBER G", "line NUMBER of the file"},
    {"NUMBER %    NUMBER p", "NUMBER per cent of the file's bytes"},
    {"F1 /", "search; Space or n: next; Esc or q: stop"},
    {"n", "search again from the next page"},
    {"=", "where the page is in the file"},
    {"h", "these keys"},
    {"F", "follow what the file gains; a key stops"},
    {"F2", "print the file; Ctrl-X stops it"},
};
const int kPagerHelpRowCount = sizeof kPagerHelpRows / sizeof kPagerHelpRows[0];

namespace {

// The typed number takes the right end of the status bar, columns 70-79,
// over "% Read" and the percentage, until it is used or dropped.
constexpr std::int16_t kNumberColumn = 70;
constexpr std::size_t kNumberCells = kMaxPagerDigits;
constexpr int kNumberAttribute = 112;  // black on light grey, as the bar

LineNumber last_page_top(const Document& document) {
    return std::max<LineNumber>(document.line_count - document.page_lines, 0);
}

void show_number(const ViewerScreen& windows, const std::string& digits) {
    std::string field(kNumberCells - std::min(digits.size(), kNumberCells), ' ');
    field += digits;
    screen::set_write_pos(windows.status, kNumberColumn, 1);
    console::text_attribute(kNumberAttribute);
    console::console_printf("%s", field.c_str());
}

void go_to(Document& document, const ViewerScreen& windows, LineNumber top) {
    if (top != document.top_line) {
        document.top_line = top;
        paint_page(document, windows, top);
    }
}

// A message box that stays until a key: the whole key is read, so that an
// extended key's scan code is not left to act in the viewer.
void show_until_key(const std::string& text) {
    const auto length = static_cast<std::int16_t>(text.size());
    screen::TextWindow window{};
    screen::construct_window(&window,
                             static_cast<std::int16_t>((console::kColumns - length) / 2 - 1), 11,
                             length, 1, 0, 7);
    screen::open(window, 1);
    screen::write_text(window, text.c_str(), 1, 1);
    console::announce_message_box(text.c_str());
    input::read_console_key();
    screen::close(window);
}

// The keys in a saved window, black on light grey with the keys in red,
// until any key.
void show_help() {
    constexpr std::int16_t kKeyColumn = 2;
    constexpr std::int16_t kTextColumn = 32;
    constexpr auto kRows = static_cast<std::int16_t>(kPagerHelpRowCount + 2);
    screen::TextWindow window{};
    screen::construct_window(&window, 0, 4, kPagerHelpWidth, kRows, 0, 7);
    screen::open(window, 1);
    screen::clear(window);
    for (int row = 0; row < kPagerHelpRowCount; ++row) {
        const auto y = static_cast<std::int16_t>(row + 1);
        screen::write_text_coloured(window, kPagerHelpRows[row].keys, kKeyColumn, y, 4, 7);
        screen::write_text(window, kPagerHelpRows[row].what, kTextColumn, y);
    }
    screen::write_text(window, "Any key closes this window", 0, kRows);
    console::announce_message_box("The keys of the reader");
    input::read_console_key();
    screen::close(window);
}

void search_again(Document& document, const ViewerScreen& windows, SearchState& search) {
    if (search.pattern[0] == '\0') {
        search_mode(document, windows, search, SearchKeys::kPager);
    } else if (shows_last_line(document, document.top_line)) {
        // No page follows the one on screen.
        screen::message_box("  End of Search!  ", 0, 12, 0, 7, 1500);
    } else {
        search_pages(document, windows, search, next_page_start(document, document.top_line),
                     SearchKeys::kPager);
    }
    write_status_line(windows);
    paint_page(document, windows, document.top_line);
}

}  // namespace

LineNumber top_row_for_file_line(const Document& document, LineNumber line) {
    const LineNumber row = first_row_of_file_line(document, std::max<LineNumber>(line, 0));
    return std::min(row, last_page_top(document));
}

LineNumber top_row_for_percent(const Document& document, long percent) {
    percent = std::clamp(percent, 0L, 100L);
    if (document.line_starts == nullptr || document.line_count == 0) {
        return std::min(static_cast<LineNumber>(document.line_count * percent / 100),
                        last_page_top(document));
    }
    const auto byte = static_cast<std::uint32_t>(static_cast<double>(document.text_size) *
                                                 static_cast<double>(percent) / 100.0);
    const std::uint32_t* starts_end = document.line_starts + document.line_count;
    const std::uint32_t* after = std::upper_bound(document.line_starts, starts_end, byte);
    const auto row = static_cast<LineNumber>(after - document.line_starts) - 1;
    return std::min(std::max<LineNumber>(row, 0), last_page_top(document));
}

std::string where_text(const Document& document, const PagerFile& file, std::size_t width) {
    const std::string shown_name = file.name == "-" ? "standard input" : file.name;
    if (document.line_count == 0) {
        return viewer::name_on_screen(shown_name, width > 9 ? width - 9 : 0) + ": empty";
    }
    const LineNumber bottom_row =
        std::min(document.top_line + document.page_lines, document.line_count) - 1;
    const LineNumber first = file_line_of_row(document, document.top_line) + 1;
    const LineNumber last = file_line_of_row(document, bottom_row) + 1;
    std::string place = "  lines " + std::to_string(first) + "-" + std::to_string(last) + " of " +
                        std::to_string(file_line_count(document));
    if (document.line_starts != nullptr) {
        const std::size_t end = bottom_row < document.last_line
                                    ? document.line_starts[bottom_row + 1]
                                    : document.text_size;
        place += "  byte " + std::to_string(end) + " of " + std::to_string(document.text_size);
    }
    const std::size_t room = width > place.size() ? width - place.size() : 0;
    return viewer::name_on_screen(shown_name, room) + place;
}

void run_pager(Document& document, const ViewerScreen& windows, SearchState& search,
               const PagerFile& file, LineNumber first_top_line) {
    document.top_line = first_top_line;
    screen::open(windows.status, 0);
    write_status_line(windows);
    paint_page(document, windows, document.top_line);
    if (input::mouse_presence_test() != 0) {
        input::g_mouse_present = 1;
        input::set_mouse_sensitivity(15, 15);
    }
    PagerTyping typing;
    bool number_shown = false;
    for (;;) {
        if (typing.digits.empty()) {
            if (number_shown) {
                write_status_line(windows);
                number_shown = false;
            }
            show_read_percentage(windows, read_percentage(document));
        } else {
            show_number(windows, typing.digits);
            number_shown = true;
        }
        console::reading_position(document.top_line);
        const PagerAction action = pager_action(typing, read_viewer_key());
        switch (action.command) {
            case PagerCommand::kQuit:
                return;
            case PagerCommand::kNothing:
            case PagerCommand::kDigits:
                break;
            case PagerCommand::kViewerKey:
                act_on_key(document, windows, search, action.key);
                break;
            case PagerCommand::kLine: {
                const long line = std::min<long>(action.number, document.line_count) - 1;
                go_to(document, windows,
                      top_row_for_file_line(document, static_cast<LineNumber>(line)));
                break;
            }
            case PagerCommand::kPercent:
                go_to(document, windows, top_row_for_percent(document, action.number));
                break;
            case PagerCommand::kSearch:
                search_mode(document, windows, search, SearchKeys::kPager);
                write_status_line(windows);
                paint_page(document, windows, document.top_line);
                break;
            case PagerCommand::kSearchAgain:
                search_again(document, windows, search);
                break;
            case PagerCommand::kWhere:
                show_until_key(" " + where_text(document, file, console::kColumns - 4) + " ");
                break;
            case PagerCommand::kHelp:
                show_help();
                break;
            case PagerCommand::kFollow:
                // The whole file is read before the reader starts, so all it
                // will gain is on the last page.
                act_on_key(document, windows, search, input::kKeyEnd);
                break;
        }
    }
}

}  // namespace viewer
