#include "viewer/pager.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "console/console.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/file_lines.h"
#include "viewer/file_name.h"
#include "viewer/pager_keys.h"
#include "viewer/search_dialog.h"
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

// Row 2 while F follows the text.
constexpr const char* kFollowStatusLine =
    " |04[ FOLLOWING ]|00  new lines show as they come"
    "                      any key stops |04 ";
constexpr int kFollowPollMilliseconds = 250;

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
    const LineNumber tail = file.feed != nullptr ? file.feed->tail_row() : -1;
    std::string place;
    if (tail >= 0 && bottom_row >= tail) {
        // Read back from the file's end: which lines these are is known
        // once the count gets there.
        place = "  lines not counted yet  byte " +
                std::to_string(file.feed->row_end_byte(bottom_row)) + " of " +
                std::to_string(file.feed->total_bytes());
        const std::size_t room = width > place.size() ? width - place.size() : 0;
        return viewer::name_on_screen(shown_name, room) + place;
    }
    const LineNumber first = file_line_of_row(document, document.top_line) + 1;
    const LineNumber last = file_line_of_row(document, bottom_row) + 1;
    place = "  lines " + std::to_string(first) + "-" + std::to_string(last);
    // The count of lines once they are all counted, as less has it.
    if (file.feed == nullptr || (file.feed->ended() && tail < 0)) {
        place += " of " + std::to_string(file_line_count(document));
    }
    if (file.feed != nullptr && file.feed->knows_bytes()) {
        place += "  byte " + std::to_string(file.feed->end_of_line(last - 1)) + " of " +
                 std::to_string(file.feed->total_bytes());
    } else if (document.line_starts != nullptr) {
        const std::size_t end = bottom_row < document.last_line
                                    ? document.line_starts[bottom_row + 1]
                                    : document.text_size;
        place += "  byte " + std::to_string(end) + " of " + std::to_string(document.text_size);
    }
    const std::size_t room = width > place.size() ? width - place.size() : 0;
    return viewer::name_on_screen(shown_name, room) + place;
}

namespace {

constexpr LineNumber kAllRows = std::numeric_limits<LineNumber>::max();
// Rows counted between two looks at the keyboard while a file is counted.
constexpr LineNumber kCountStepRows = 200000;
// Rows read from a pipe between two looks at the keyboard: a few of the
// pipe's buffers, so that a key is answered at once however fast the writer
// keeps the pipe full.
constexpr LineNumber kPipeStepRows = 2048;

// The pager's state for one run: the document, where it is shown, and the
// rest of the text still to come.
struct Pager {
    Document& document;
    const ViewerScreen& windows;
    SearchState& search;
    const PagerFile& file;

    // Reads on until the document has `rows` rows or the text is read as
    // far as it goes now; the page is painted again when it showed fewer
    // rows than it can. Whether Ctrl-C stopped it. A count to the end of a
    // file stops at a key too, unless `keys_wait` (a search's count keeps
    // the keys typed ahead for the search).
    bool need_rows(LineNumber rows, bool keys_wait = false) {
        if (file.feed == nullptr || document.line_count >= rows) {
            return false;
        }
        const LineNumber shown_before = document.page_lines;
        bool grown = false;
        bool stopped = false;
        if (rows == kAllRows && file.feed->descriptor() < 0) {
            // A file is counted to its end a step at a time, the percentage
            // showing how far through its bytes; Ctrl-C stops it where it
            // got to, and so does a key (which then acts as ever).
            while (!file.feed->ended() && (keys_wait || !console::key_waiting())) {
                if (file.feed->take_stop()) {
                    stopped = true;
                    break;
                }
                grown = file.feed->read_on(document, document.line_count + kCountStepRows) || grown;
                show_read_percentage(windows, 100.0 * file.feed->share_read());
            }
        } else {
            grown = file.feed->read_on(
                document, rows == kAllRows ? document.line_count + kPipeStepRows : rows);
        }
        // A pipe is read to its end a step at a time, or until a key says
        // not to wait for it any longer (the key then acts as ever).
        while (rows == kAllRows && file.feed->descriptor() >= 0 && !console::key_waiting()) {
            console::watch_descriptor(file.feed->descriptor());
            console::wait_for_input();
            console::watch_descriptor(-1);
            grown = file.feed->read_on(document, document.line_count + kPipeStepRows) || grown;
        }
        if (grown && shown_before < kPageLines) {
            paint_page(document, windows, document.top_line);
        }
        return stopped;
    }

    // The whole text read, for a printout: a file's count that Ctrl-C or a
    // key stopped short of its end prints nothing, rather than the file with
    // its middle left out (the rows read back from its end follow the
    // counted ones). A pipe prints what it has sent.
    bool need_whole() {
        const bool stopped = need_rows(kAllRows);
        return file.feed == nullptr || file.feed->descriptor() >= 0 ||
               (!stopped && file.feed->ended());
    }

    LineNumber tail_row() const { return file.feed != nullptr ? file.feed->tail_row() : -1; }

    // The rows up to `rows` counted, where a tail follows the count: a page
    // shown is never part counted rows and part tail.
    void need_counted(LineNumber rows) {
        const LineNumber tail = tail_row();
        if (tail >= 0 && tail < rows) {
            file.feed->read_on(document, document.line_count + (rows - tail));
        }
    }

    // Before a move: the rows the page will show after it made known.
    void prepare(std::int16_t key) {
        const LineNumber top = document.top_line;
        const LineNumber tail = tail_row();
        if (tail >= 0 && top >= tail) {
            // On the tail: Up and PgUp read it further back as needed.
            if ((key == input::kKeyUp || key == input::kKeyPageUp) && top - kPageLines < tail) {
                file.feed->read_back(document, kPageLines);
            }
            return;
        }
        if (key == input::kKeyHome) {
            need_counted(2 * kPageLines);
        } else if (key == input::kKeyDown || key == input::kKeyPageDown) {
            // A page down needs the page after the next one to know where
            // the last page is.
            if (tail >= 0) {
                need_counted(top + 3 * kPageLines);
            } else {
                need_rows(top + 3 * kPageLines);
            }
        }
    }

    // End: the last page, read back from the file's end when it can be,
    // else everything read to it.
    void need_end() {
        if (file.feed == nullptr || !file.feed->read_end(document)) {
            need_rows(kAllRows);
        }
    }

    // While the reader waits for a key, the count goes on towards the tail
    // a little at a time, so that its numbers become the file's.
    void count_while_waiting() {
        while (tail_row() >= 0 && !console::key_waiting() &&
               console::mouse_readings().runs.empty()) {
            if (!file.feed->count_aside(document)) {
                break;
            }
        }
    }

    // What came while the reader waited, a step at a time, so that a key is
    // looked at between steps however fast the pipe fills: the page is
    // painted again when it was short.
    void take_what_came() {
        const LineNumber shown_before = document.page_lines;
        if (file.feed->read_on(document, document.line_count + kPipeStepRows) &&
            shown_before < kPageLines) {
            paint_page(document, windows, document.top_line);
        }
    }

    // Reads on until line `line` of the file (from 0) and a page after it
    // are there, or the text ends; whether Ctrl-C stopped it.
    bool need_file_line(LineNumber line) {
        // The rows counted so far: those of a tail after them have no line
        // numbers yet.
        const auto counted = [this] {
            const LineNumber tail = tail_row();
            return tail >= 0 ? tail : document.line_count;
        };
        while (file.feed != nullptr && (!file.feed->ended() || tail_row() >= 0) &&
               first_row_of_file_line(document, line) + kPageLines >= counted()) {
            const LineNumber before = counted();
            need_rows(document.line_count + 65536);
            if (file.feed->take_stop()) {
                return true;
            }
            if (counted() == before) {
                break;
            }
        }
        return false;
    }

    // The next key, reading what a pipe sends meanwhile.
    std::int16_t read_key() {
        count_while_waiting();
        while (file.feed != nullptr && file.feed->descriptor() >= 0 && !console::key_waiting() &&
               console::mouse_readings().runs.empty()) {
            show_read_percentage(windows, percentage());
            console::watch_descriptor(file.feed->descriptor());
            console::wait_for_input();
            console::watch_descriptor(-1);
            take_what_came();
        }
        return read_viewer_key();
    }

    // The read percentage: the viewer's own formula over the rows once the whole
    // text is read, and until then the share of the bytes that the page's
    // end stands at.
    double percentage() const {
        if (file.feed == nullptr || file.feed->ended() || document.line_count == 0) {
            return read_percentage(document);
        }
        const LineNumber bottom =
            std::min(document.top_line + document.page_lines, document.line_count) - 1;
        if (double share = 0; tail_row() >= 0 && file.feed->share_through(bottom, share)) {
            return 100.0 * share;
        }
        double within = static_cast<double>(bottom + 1) / static_cast<double>(document.line_count);
        if (document.line_starts != nullptr && document.text_size > 0) {
            const std::size_t end =
                bottom < document.last_line ? document.line_starts[bottom + 1] : document.text_size;
            within = static_cast<double>(end) / static_cast<double>(document.text_size);
        }
        return 100.0 * within * file.feed->share_read();
    }

    // NUMBER %: the line that holds that share of the file's bytes at the
    // top, the file counted only as far as that; without a file to read
    // the bytes of, the share of the text as read.
    void go_to_percent(long percent) {
        percent = std::clamp(percent, 0L, 100L);
        if (file.feed == nullptr || !file.feed->knows_bytes()) {
            need_rows(kAllRows);
            go_to(document, windows, top_row_for_percent(document, percent));
            return;
        }
        const auto byte = static_cast<std::uint64_t>(static_cast<double>(file.feed->total_bytes()) *
                                                     static_cast<double>(percent) / 100.0);
        while (!file.feed->ended() &&
               file.feed->share_read() * 100.0 < static_cast<double>(percent) &&
               !file.feed->take_stop() && !console::key_waiting()) {
            need_rows(document.line_count + kCountStepRows);
        }
        const LineNumber line = file.feed->line_at_byte(byte);
        need_file_line(line);
        go_to(document, windows, top_row_for_file_line(document, line));
    }

    // F: the last page, and every line that comes shown as it comes, until
    // a key, which is dropped.
    void follow() {
        if (file.feed == nullptr) {
            act_on_key(document, windows, search, input::kKeyEnd);
            return;
        }
        screen::write_pipe_coded(windows.status, kFollowStatusLine, 1, 1);
        // The file's length as last shown: a file's end read again after it
        // grew may have as many rows as before, but not the same.
        std::uint64_t shown_bytes = 0;
        for (bool first = true;; first = false) {
            const LineNumber before = document.line_count;
            // A pipe's last line may grow in its rows: shown again then.
            bool changed = false;
            if (!file.feed->read_end(document)) {
                const LineNumber step =
                    file.feed->descriptor() >= 0 ? kPipeStepRows : kCountStepRows;
                changed = file.feed->read_on(document, document.line_count + step);
            }
            const std::uint64_t bytes = file.feed->total_bytes();
            if (first || changed || document.line_count != before || bytes != shown_bytes) {
                shown_bytes = bytes;
                document.top_line = last_page_top(document);
                paint_page(document, windows, document.top_line);
            }
            if (console::key_waiting()) {
                input::read_console_key();
                break;
            }
            if (file.feed->descriptor() >= 0) {
                console::watch_descriptor(file.feed->descriptor());
                console::wait_for_input();
                console::watch_descriptor(-1);
            } else {
                // A file says nothing when it grows: it is looked at again
                // after a while.
                console::delay(kFollowPollMilliseconds);
            }
        }
        write_status_line(windows);
    }
};

}  // namespace

void run_pager(Document& document, const ViewerScreen& windows, SearchState& search,
               const PagerFile& file, LineNumber first_top_line) {
    Pager pager{document, windows, search, file};
    open_viewer(document, windows, first_top_line);
    PagerTyping typing;
    bool number_shown = false;
    for (;;) {
        if (typing.digits.empty()) {
            if (number_shown) {
                write_status_line(windows);
                number_shown = false;
            }
            show_read_percentage(windows, pager.percentage());
        } else {
            show_number(windows, typing.digits);
            number_shown = true;
        }
        console::reading_position(document.top_line);
        const PagerAction action = pager_action(typing, pager.read_key());
        switch (action.command) {
            case PagerCommand::kQuit:
                return;
            case PagerCommand::kNothing:
            case PagerCommand::kDigits:
                break;
            case PagerCommand::kViewerKey:
                // The end is read back from the file's end; a printout
                // needs all.
                if (action.key == input::kKeyEnd) {
                    pager.need_end();
                } else if (action.key == input::kKeyF2) {
                    if (!pager.need_whole()) {
                        break;
                    }
                } else {
                    pager.prepare(action.key);
                }
                act_on_key(document, windows, search, action.key);
                break;
            case PagerCommand::kLine: {
                const auto line = static_cast<LineNumber>(
                    std::min<long>(action.number, std::numeric_limits<LineNumber>::max()) - 1);
                // Stopped short of the line, the page stays.
                if (!pager.need_file_line(line)) {
                    go_to(document, windows, top_row_for_file_line(document, line));
                }
                break;
            }
            case PagerCommand::kPercent:
                pager.go_to_percent(action.number);
                break;
            case PagerCommand::kSearch:
            case PagerCommand::kSearchAgain: {
                // The text is asked for first, then the file counted to its
                // end, so that what is typed into the dialog does not stop
                // the count (Ctrl-C does, and the search it was for).
                const bool asked = action.command == PagerCommand::kSearchAgain;
                if (!asked && search_dialog(search) == 0) {
                    write_status_line(windows);
                    paint_page(document, windows, document.top_line);
                    break;
                }
                // A search that counts on as it goes starts at once from a
                // page of counted rows; from a page of the tail, or over a
                // text that cannot count as it is searched (a pipe), the
                // text is read to its end first.
                SearchInterrupt* interrupt =
                    file.feed != nullptr ? file.feed->interrupt(document) : nullptr;
                const LineNumber tail = pager.tail_row();
                if ((interrupt == nullptr || (tail >= 0 && document.top_line >= tail)) &&
                    pager.need_rows(kAllRows, true)) {
                    write_status_line(windows);
                    paint_page(document, windows, document.top_line);
                    break;
                }
                search.interrupt = interrupt;
                if (!asked) {
                    search_pages(document, windows, search, document.top_line, SearchKeys::kPager);
                    write_status_line(windows);
                    paint_page(document, windows, document.top_line);
                } else {
                    search_again(document, windows, search);
                }
                search.interrupt = nullptr;
                break;
            }
            case PagerCommand::kWhere:
                show_until_key(" " + where_text(document, file, console::kColumns - 4) + " ");
                break;
            case PagerCommand::kHelp:
                show_help();
                break;
            case PagerCommand::kFollow:
                pager.follow();
                break;
        }
    }
}

}  // namespace viewer
