#include "viewer/viewer.h"

#include "console/console.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "screen/saved.h"
#include "viewer/printing.h"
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
                LineNumber first_top_line) {
    open_viewer(document, windows, first_top_line);
    // Nothing is restored on the way out: the caller draws over the bar and
    // the page, and the mouse keeps its sensitivity to the end of the run.
    std::int16_t key = 0;
    do {
        show_read_percentage(windows, read_percentage(document));
        console::reading_position(document.top_line);
        key = read_viewer_key();
        act_on_key(document, windows, search, key);
    } while (key != input::kKeyEsc);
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
