#include "viewer/viewer.h"

#include <limits>

#include "console/console.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "screen/saved.h"
#include "viewer/pager.h"
#include "viewer/printing.h"
#include "viewer/search_dialog.h"
#include "viewer/search_mode.h"

namespace viewer {

// Black on light grey (|00) with the keys in red (|04); \xB3 is the single
// vertical line and \x18 \x19 the up and down arrows of code page 437.
const char kViewerStatusLine[] =
    " |00Quit |04ESC|00"
    "\xB3"
    "|00Search |04F1|00"
    "\xB3"
    "Print |04F2|00"
    "\xB3"
    " Scroll |04[Mouse \x18 \x19 PgUp-PgDn Home-End]|00 "
    "\xB3"
    "% Read     ";
static_assert(sizeof kViewerStatusLine == 110 + 1, "80 columns of text and 10 codes of 3 bytes");

namespace {

constexpr std::int16_t kPercentColumn = 77;
constexpr int kPercentAttribute = 112;  // black on light grey
constexpr std::uint8_t kSpace = 32;

// The screen rows of a full page: the text window's rows 1 to kPageLines.
constexpr int kFirstPageRow = kStatusBarRows + 1;
constexpr int kLastPageRow = console::kRows;

void write_line(const Document& document, const ViewerScreen& windows, LineNumber line,
                std::int16_t row) {
    screen::write_padded(windows.text, document.line(line), 1, row, console::kColumns, kSpace);
}

bool last_line_not_shown(const Document& document) {
    return !shows_last_line(document, document.top_line);
}

constexpr LineNumber kAllLines = std::numeric_limits<LineNumber>::max();

// While a fed document comes, what has come is looked at this often between
// keys.
constexpr int kFeedPollMilliseconds = 40;

// Takes what the feed has now; a page that showed fewer rows than it can
// shows the new ones.
void take_fed_rows(Document& document, const ViewerScreen& windows, TextFeed& feed) {
    const LineNumber shown_before = document.page_lines;
    if (feed.read_on(document, document.line_count + kPageLines) && shown_before < kPageLines) {
        paint_page(document, windows, document.top_line);
    }
}

// The rows a key needs before it can act on a document still coming: all of
// them for the end or a printout, a page more for a move down from the last
// page that has come; none for the rest. (A search asks for its text first,
// and waits then.)
LineNumber rows_for_key(const Document& document, std::int16_t key) {
    if (key == input::kKeyEnd || key == input::kKeyF2) {
        return kAllLines;
    }
    if ((key == input::kKeyDown || key == input::kKeyPageDown) &&
        shows_last_line(document, document.top_line)) {
        return document.line_count + (key == input::kKeyDown ? 1 : kPageLines);
    }
    return 0;
}

}  // namespace

void write_status_line(const ViewerScreen& windows) {
    screen::write_pipe_coded(windows.status, kViewerStatusLine, 1, 1);
}

// Acts on one key by the key table; every other key changes nothing.
void act_on_key(Document& d, const ViewerScreen& windows, SearchState& search, std::int16_t key) {
    switch (key) {
        case input::kKeyF1:
            search_mode(d, windows, search);
            write_status_line(windows);
            paint_page(d, windows, d.top_line);
            break;
        case input::kKeyF2:
            // Printing puts the screen back itself.
            print_document(d);
            break;
        case input::kKeyHome:
            if (d.top_line > 0) {
                d.top_line = 0;
                paint_page(d, windows, 0);
            }
            break;
        case input::kKeyUp:
            if (d.top_line > 0) {
                scroll_up_one_line(d, windows);
            }
            break;
        case input::kKeyPageUp:
            if (d.top_line > 0) {
                page_up(d, windows);
            }
            break;
        case input::kKeyEnd:
            if (last_line_not_shown(d)) {
                d.top_line = d.last_line - d.page_lines + 1;
                paint_page(d, windows, d.top_line);
            }
            break;
        case input::kKeyDown:
            if (last_line_not_shown(d)) {
                scroll_down_one_line(d, windows);
            }
            break;
        case input::kKeyPageDown:
            if (last_line_not_shown(d)) {
                page_down(d, windows);
            }
            break;
        default:
            break;
    }
}

void open_viewer(Document& document, const ViewerScreen& windows, LineNumber first_top_line) {
    document.top_line = first_top_line;
    screen::open(windows.status, 0);
    write_status_line(windows);
    paint_page(document, windows, document.top_line);
    if (input::mouse_presence_test() != 0) {
        input::g_mouse_present = 1;
        input::set_mouse_sensitivity(15, 15);
    }
}

void run_viewer(Document& document, const ViewerScreen& windows, SearchState& search,
                LineNumber first_top_line, TextFeed* feed) {
    open_viewer(document, windows, first_top_line);
    // Nothing is restored on the way out: the caller draws over the bar and
    // the page, and the mouse keeps its sensitivity to the end of the run.
    std::int16_t key = 0;
    do {
        // A document still coming: what came is taken, and the percentage is
        // of the whole, as far as it has come.
        const bool coming = feed != nullptr && !feed->ended();
        double share = 1.0;
        if (coming) {
            take_fed_rows(document, windows, *feed);
            share = feed->share_read();
        }
        show_read_percentage(windows, read_percentage(document) * share);
        console::reading_position(document.top_line);
        // While it comes, a key or the mouse is looked for between looks at
        // what came.
        key = 0;
        std::int16_t direction = input::kMouseNone;
        if (coming && input::g_mouse_present != 0) {
            input::read_mouse_direction(direction);
        }
        if (coming && feed->failed()) {
            key = input::kKeyEsc;
        } else if (direction != input::kMouseNone) {
            key = direction == input::kMouseUp ? input::kKeyUp : input::kKeyDown;
        } else if (coming && !console::key_waiting()) {
            console::delay(kFeedPollMilliseconds);
        } else {
            key = read_viewer_key();
        }
        if (coming && key == input::kKeyF1) {
            // The search's text first, then the wait for all the lines it
            // looks through; a key that stops the wait drops the search.
            if (search_dialog(search) != 0) {
                feed->wait_for_rows(document, kAllLines);
                take_fed_rows(document, windows, *feed);
                if (feed->ended()) {
                    search_pages(document, windows, search, document.top_line, SearchKeys::kStock);
                }
            }
            write_status_line(windows);
            paint_page(document, windows, document.top_line);
            key = feed->failed() ? input::kKeyEsc : 0;
        }
        const LineNumber rows = coming ? rows_for_key(document, key) : 0;
        if (feed != nullptr && rows > document.line_count) {
            feed->wait_for_rows(document, rows);
            take_fed_rows(document, windows, *feed);
            // A key that stopped the wait acts instead of this one.
            if (!feed->ended() && rows > document.line_count) {
                key = feed->failed() ? input::kKeyEsc : 0;
            }
        }
        act_on_key(document, windows, search, key);
    } while (key != input::kKeyEsc);
    // What the reader saw of a text that failed may be no part of it.
    if (feed != nullptr && feed->failed()) {
        console::clear_screen();
        screen::message_box("  Document damaged!  ", 0, 12, 0, 7, 1500);
    }
}

// Every row of the page area is written: a document shorter than a page
// leaves its lower rows blank in the page colours rather than showing what
// the screen held before (the opening menu).
void paint_page(const Document& document, const ViewerScreen& windows, LineNumber start) {
    for (LineNumber i = 0; i < kPageLines; ++i) {
        const auto row = static_cast<std::int16_t>(i + 1);
        if (i < document.page_lines) {
            write_line(document, windows, start + i, row);
        } else {
            screen::write_padded(windows.text, "", 1, row, console::kColumns, kSpace);
        }
    }
}

// Both scrolls are reached only with more lines than a page, so the page
// fills screen rows 4-25 and the moved block is always the same 21 rows. A
// full-width move is what a terminal can turn into a one-line scroll.
void scroll_down_one_line(Document& document, const ViewerScreen& windows) {
    ++document.top_line;
    console::move_rectangle(1, kFirstPageRow + 1, console::kColumns, kLastPageRow, 1,
                            kFirstPageRow);
    write_line(document, windows, document.top_line + document.page_lines - 1, kPageLines);
}

void scroll_up_one_line(Document& document, const ViewerScreen& windows) {
    --document.top_line;
    console::move_rectangle(1, kFirstPageRow, console::kColumns, kLastPageRow - 1, 1,
                            kFirstPageRow + 1);
    write_line(document, windows, document.top_line, 1);
}

// Page down needs a line below the screen, so the page is full here; when no
// whole page follows, the last line lands on the bottom row.
void page_down(Document& document, const ViewerScreen& windows) {
    document.top_line = next_page_start(document, document.top_line);
    paint_page(document, windows, document.top_line);
}

void page_up(Document& document, const ViewerScreen& windows) {
    if (document.top_line - document.page_lines > 0) {
        document.top_line -= document.page_lines;
    } else {
        document.top_line = 0;
    }
    paint_page(document, windows, document.top_line);
}

double read_percentage(const Document& d) {
    // A one-line document is 0 x 100 / 0, which has no value; its only line
    // is on screen, so it counts as read to the end. A document without a
    // page to show has nothing left to read either: with no lines the
    // formula itself gives -1 x 100 / -1 = 100, and a block whose count
    // reads as negative gave 100 when these sums wrapped at 16 bits.
    if (d.last_line == 0 || d.page_lines <= 0) {
        return 100.0;
    }
    // Line numbers are 32 bits: the sum cannot wrap, and the product is
    // taken in double precision.
    const LineNumber bottom_line = d.top_line + d.page_lines - 1;
    return static_cast<double>(bottom_line) * 100.0 / static_cast<double>(d.last_line);
}

void show_read_percentage(const ViewerScreen& windows, double value) {
    // Also puts the console cursor on column 77 of row 2, where the print
    // below writes.
    screen::set_write_pos(windows.status, kPercentColumn, 1);
    console::text_attribute(kPercentAttribute);
    console::console_printf("%3.0f", value);
}

std::int16_t read_viewer_key() {
    if (input::g_mouse_present != 0) {
        // The mouse is asked first, so keys stay queued while it moves. Between
        // polls the process sleeps until the keyboard or the mouse has news.
        for (;;) {
            std::int16_t direction = input::kMouseNone;
            input::read_mouse_direction(direction);
            if (direction == input::kMouseUp) {
                return input::kKeyUp;
            }
            if (direction == input::kMouseDown) {
                return input::kKeyDown;
            }
            if (console::key_waiting()) {
                break;
            }
            console::wait_for_input();
        }
    }
    return input::key_code(input::read_console_key());
}

}  // namespace viewer
