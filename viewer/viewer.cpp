#include "viewer/viewer.h"

#include "console/console.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "screen/saved.h"
#include "viewer/document.h"
#include "viewer/printing.h"
#include "viewer/search_mode.h"

namespace viewer {

screen::TextWindow* g_text_window = nullptr;
screen::TextWindow* g_status_window = nullptr;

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

// The screen rows of a full page: the text window's rows 1-22.
constexpr int kFirstPageRow = 4;
constexpr int kLastPageRow = 25;

void write_line(std::int16_t line, std::int16_t row) {
    screen::write_padded(*g_text_window, line_text(line), 1, row, console::kColumns, kSpace);
}

bool last_line_not_shown() {
    const DocumentState& d = g_document;
    return static_cast<std::int16_t>(d.top_line + d.page_lines - 1) < d.last_line;
}

void write_status_line() {
    screen::write_pipe_coded(*g_status_window, kViewerStatusLine, 1, 1);
}

// Acts on one key by the key table; every other key changes nothing.
void act_on_key(std::int16_t key) {
    DocumentState& d = g_document;
    switch (key) {
        case input::kKeyF1:
            search_mode();
            write_status_line();
            paint_page(d.top_line);
            break;
        case input::kKeyF2:
            // Printing puts the screen back itself.
            print_document();
            break;
        case input::kKeyHome:
            if (d.top_line > 0) {
                d.top_line = 0;
                paint_page(0);
            }
            break;
        case input::kKeyUp:
            if (d.top_line > 0) {
                scroll_up_one_line();
            }
            break;
        case input::kKeyPageUp:
            if (d.top_line > 0) {
                page_up();
            }
            break;
        case input::kKeyEnd:
            if (last_line_not_shown()) {
                d.top_line = static_cast<std::int16_t>(d.last_line - d.page_lines + 1);
                paint_page(d.top_line);
            }
            break;
        case input::kKeyDown:
            if (last_line_not_shown()) {
                scroll_down_one_line();
            }
            break;
        case input::kKeyPageDown:
            if (last_line_not_shown()) {
                page_down();
            }
            break;
        default:
            break;
    }
}

}  // namespace

void run_viewer() {
    g_document.top_line = 0;
    screen::open(*g_status_window, 0);
    write_status_line();
    paint_page(g_document.top_line);
    if (input::mouse_presence_test() != 0) {
        input::g_mouse_present = 1;
        input::set_mouse_sensitivity(15, 15);
    }
    // Nothing is restored on the way out: the caller draws over the bar and
    // the page, and the mouse keeps its sensitivity to the end of the run.
    std::int16_t key = 0;
    do {
        show_read_percentage(read_percentage());
        console::reading_position(g_document.top_line);
        key = read_viewer_key();
        act_on_key(key);
    } while (key != input::kKeyEsc);
}

// Every row of the page area is written: a document shorter than a page
// leaves its lower rows blank in the page colours rather than showing what
// the screen held before (the opening menu).
void paint_page(std::int16_t start) {
    for (std::int16_t i = 0; i < kPageLines; ++i) {
        const auto row = static_cast<std::int16_t>(i + 1);
        if (i < g_document.page_lines) {
            write_line(static_cast<std::int16_t>(start + i), row);
        } else {
            screen::write_padded(*g_text_window, "", 1, row, console::kColumns, kSpace);
        }
    }
}

// Both scrolls are reached only with more than 22 lines, so the page fills
// screen rows 4-25 and the moved block is always the same 21 rows. A
// full-width move is what a terminal can turn into a one-line scroll.
void scroll_down_one_line() {
    DocumentState& d = g_document;
    ++d.top_line;
    console::move_rectangle(1, kFirstPageRow + 1, console::kColumns, kLastPageRow, 1,
                            kFirstPageRow);
    write_line(static_cast<std::int16_t>(d.top_line + d.page_lines - 1), d.page_lines);
}

void scroll_up_one_line() {
    DocumentState& d = g_document;
    --d.top_line;
    console::move_rectangle(1, kFirstPageRow, console::kColumns, kLastPageRow - 1, 1,
                            kFirstPageRow + 1);
    write_line(d.top_line, 1);
}

void page_down() {
    DocumentState& d = g_document;
    if (static_cast<std::int16_t>(d.top_line + 2 * d.page_lines - 1) < d.last_line) {
        d.top_line = static_cast<std::int16_t>(d.top_line + d.page_lines);
    } else {
        // Page down needs a line below the screen, so the page is full (22
        // rows) here and the last line lands on the bottom row.
        d.top_line = static_cast<std::int16_t>(d.last_line - (kPageLines - 1));
    }
    paint_page(d.top_line);
}

void page_up() {
    DocumentState& d = g_document;
    if (d.top_line - d.page_lines > 0) {
        d.top_line = static_cast<std::int16_t>(d.top_line - d.page_lines);
    } else {
        d.top_line = 0;
    }
    paint_page(d.top_line);
}

double read_percentage() {
    const DocumentState& d = g_document;
    // A one-line document is 0 x 100 / 0, which has no value; its only line
    // is on screen, so it counts as read to the end. A document with no
    // lines gives -1 x 100 / -1 = 100 by the formula itself.
    if (d.last_line == 0) {
        return 100.0;
    }
    const std::int16_t bottom_line = static_cast<std::int16_t>(d.top_line + d.page_lines - 1);
    return static_cast<double>(bottom_line) * 100.0 / static_cast<double>(d.last_line);
}

void show_read_percentage(double value) {
    // Also puts the console cursor on column 77 of row 2, where the print
    // below writes.
    screen::set_write_pos(*g_status_window, kPercentColumn, 1);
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
