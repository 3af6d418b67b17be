/*
 * Draws text windows straight into the console's cell buffer, two bytes to a cell: character, then
 * attribute. Window positions become linear cell offsets through cell_offset; character writes end
 * in store_cell, while recolour_run checks bounds itself and changes attributes only. Calls share
 * two fields of the window: write_pos, the cell a continued write lands on, and attr, the packed
 * colours used when a call names none. The bevel is drawn through g_full_screen, since it lies
 * outside the window's content.
 */
#include "screen/window.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "console/console.h"
#include "screen/heap.h"

namespace screen {

namespace {

// Stores one cell; offsets outside the visible 2,000 cells are dropped.
void store_cell(std::int16_t offset, std::uint8_t character, std::int16_t attribute) {
    // Only the offset is checked, not the column: column 81 of row 1 gives offset 80, the first
    // cell of row 2.
    if (offset < 0 || offset >= console::kCells) {
        return;
    }
    console::g_screen[2 * offset] = character;
    console::g_screen[2 * offset + 1] = static_cast<std::uint8_t>(attribute);
}

std::int16_t length_of(const char* text) {
    return to16(static_cast<long>(std::strlen(text)));
}

// The two characters after a "|" read as a decimal number: blanks skipped, an
// optional sign, then digits up to the first non-digit; none gives 0.
std::int16_t pipe_code_value(const char* two) {
    // The second character is read only when the first is not the terminator, so a bar ending the
    // text causes no read past it.
    char code[3] = {two[0], two[0] != '\0' ? two[1] : '\0', '\0'};
    return to16(std::atoi(code));
}

}  // namespace

// Constructed during static initialisation: left 0, top 0, width 80,
// height 25, black on blue. Its write_pos starts at -81 and its attr at 16.
TextWindow full_screen_window() {
    TextWindow window{};
    // Passing storage keeps the heap out of this, so the null return cannot occur.
    construct_window(&window, 0, 0, console::kColumns, console::kRows, 0, 1);
    return window;
}

// Static initialisers in other source files may run before this one and find the record still
// zeroed.
TextWindow g_full_screen = full_screen_window();

// Columns and rows count from 1, offsets from 0: column 80, row 25 gives 24 * 80 + 79 = 1999, the
// last cell.
std::int16_t cell_offset(std::int16_t column, std::int16_t row) {
    return to16((row - 1) * console::kColumns + (column - 1));
}

std::int16_t make_attr(std::int16_t fg, std::int16_t bg) {
    return to16(fg | (bg << 4));
}

TextWindow* construct_window(TextWindow* storage, std::int16_t left, std::int16_t top,
                             std::int16_t width, std::int16_t height, std::int16_t fg,
                             std::int16_t bg) {
    TextWindow* window = storage;
    if (window == nullptr) {
        void* block = heap_take(sizeof(TextWindow));
        if (block == nullptr) {
            return nullptr;
        }
        window = new (block) TextWindow{};
    }
    window->width = width;
    window->height = height;
    // Centred between the screen's first and last column: (78 - width) / 2 + 1.
    if (left == 0 && top != 0) {
        // Must come before right and write_pos, which derive from left. Width 40 gives 38 / 2 + 1
        // = 20, so the frame spans columns 20 to 61.
        left = to16((console::kColumns - 2 - width) / 2 + 1);
    }
    window->left = left;
    window->top = top;
    window->right = to16(left + width + 1);
    window->bottom = to16(top + height + 1);
    window->fg = fg;
    window->bg = bg;
    window->save_slot = 0;
    window->write_pos = cell_offset(left, top);
    window->attr = make_attr(fg, bg);
    return window;
}

void release_window(TextWindow* window) {
    heap_release(window);
}

std::int16_t centre_column(const TextWindow& window, const char* text) {
    return to16((window.width - length_of(text)) / 2 + 1);
}

std::int16_t get_fg(const TextWindow& window) {
    return window.fg;
}

std::int16_t get_bg(const TextWindow& window) {
    return window.bg;
}

void set_bg(TextWindow& window, std::int16_t colour) {
    window.bg = colour;
    // The foreground is kept from attr's low four bits, not from fg: attr 31 with colour 4 becomes
    // 15 | 64 = 79.
    window.attr = to16((window.attr & 15) | (colour << 4));
}

void set_write_pos(TextWindow& window, std::int16_t x, std::int16_t y) {
    window.write_pos = cell_offset(to16(window.left + x), to16(window.top + y));
    // The character writers advance write_pos alone; the visible cursor moves only here.
    console::set_cursor(window.left + x, window.top + y);
}

void put_char(TextWindow& window, std::uint8_t character, std::int16_t x, std::int16_t y) {
    // An x of 0 means "carry on at write_pos", and y is then ignored. put_char_coloured has no
    // such case: there x 0 is the frame's left column.
    if (x != 0) {
        window.write_pos = cell_offset(to16(window.left + x), to16(window.top + y));
    }
    store_cell(window.write_pos, character, window.attr);
    window.write_pos = to16(window.write_pos + 1);
}

void put_char_coloured(TextWindow& window, std::uint8_t character, std::int16_t x, std::int16_t y,
                       std::int16_t fg, std::int16_t bg) {
    window.write_pos = cell_offset(to16(window.left + x), to16(window.top + y));
    store_cell(window.write_pos, character, make_attr(fg, bg));
    window.write_pos = to16(window.write_pos + 1);
}

void recolour_run(TextWindow& window, std::int16_t x, std::int16_t y, std::int16_t bg,
                  std::int16_t length) {
    if (length == 0) {
        length = window.width;
    }
    std::int16_t offset = cell_offset(to16(window.left + x), to16(window.top + y));
    for (std::int16_t i = 0; i < length; ++i, offset = to16(offset + 1)) {
        if (offset < 0 || offset >= console::kCells) {
            // Skips rather than stops, because a run that starts at a negative offset can still
            // reach the screen.
            continue;
        }
        std::uint8_t& attribute = console::g_screen[2 * offset + 1];
        // Low four bits, the foreground, survive: attribute 31 with bg 4 becomes 79.
        attribute = static_cast<std::uint8_t>((attribute & 15) | (bg << 4));
    }
}

void write_text(TextWindow& window, const char* text, std::int16_t x, std::int16_t y) {
    if (x == 0) {
        x = centre_column(window, text);
    }
    for (const char* p = text; *p != '\0'; ++p, x = to16(x + 1)) {
        put_char(window, static_cast<std::uint8_t>(*p), x, y);
    }
}

void write_text_coloured(TextWindow& window, const char* text, std::int16_t x, std::int16_t y,
                         std::int16_t fg, std::int16_t bg) {
    if (x == 0) {
        x = centre_column(window, text);
    }
    for (const char* p = text; *p != '\0'; ++p, x = to16(x + 1)) {
        put_char_coloured(window, static_cast<std::uint8_t>(*p), x, y, fg, bg);
    }
}

void write_padded(TextWindow& window, const char* text, std::int16_t x, std::int16_t y,
                  std::int16_t width, std::uint8_t pad) {
    write_text(window, text, x, y);
    const std::int16_t length = length_of(text);
    const std::uint8_t character = pad != 0 ? pad : kDefaultPad;
    // With x 3, a text of 4 and width 10, six pads fill positions 7 to 12. A text wider than the
    // width makes the bound negative, so none are written.
    for (std::int16_t i = 0; i < width - length; ++i) {
        put_char(window, character, to16(x + length + i), y);
    }
}

void write_pipe_coded(TextWindow& window, const char* text, std::int16_t x, std::int16_t y) {
    if (x == 0) {
        std::int16_t bars = 0;
        for (const char* p = text; *p != '\0'; ++p) {
            bars = to16(bars + (*p == '|'));
        }
        // Each bar takes three characters that show nothing. "|15Hi" has length 5 and shows 2, so
        // in a width of 20 it starts at 18 / 2 + 1 = 10.
        x = to16((window.width - (length_of(text) - 3 * bars)) / 2 + 1);
    }
    // A code's colour holds until the next code and never changes the window's own fg.
    std::int16_t colour = window.fg;
    for (const char* p = text; *p != '\0';) {
        if (*p == '|') {
            colour = pipe_code_value(p + 1);
            if (colour == 16) {
                colour = 128;  // the blink bit over a black foreground
            }
            // The bar and the two characters after it are passed over; a code
            // cut short by the end of the text stops there.
            for (int i = 0; i < 3 && *p != '\0'; ++i) {
                ++p;
            }
            continue;
        }
        put_char_coloured(window, static_cast<std::uint8_t>(*p), x, y, colour, window.bg);
        x = to16(x + 1);
        ++p;
    }
}

void draw_bevel(TextWindow& window) {
    for (std::int16_t i = 0; i < window.width; ++i) {
        put_char_coloured(g_full_screen, 223, to16(window.left + 1 + i), window.top, 15, window.bg);
    }
    for (std::int16_t i = 0; i < window.width; ++i) {
        put_char_coloured(g_full_screen, 220, to16(window.left + 1 + i), window.bottom, 8,
                          window.bg);
    }
    // Comes after the edges but leaves them intact, as clear touches only the content inside the
    // frame.
    clear(window);
}

void clear(TextWindow& window) {
    // Both loops start at 1: the frame lies at 0, and put_char would take x 0 as a continued
    // write.
    for (std::int16_t y = 1; y <= window.height; ++y) {
        for (std::int16_t x = 1; x <= window.width; ++x) {
            put_char(window, ' ', x, y);
        }
    }
}

}  // namespace screen
