#include "console/terminal/renderer.h"

#include <algorithm>
#include <cstdlib>

#include "format/code_page.h"
#include "format/cp437.h"
#include "format/vga_palette.h"

namespace console {

namespace {

// A cursor move longer than this many rows down is sent as an absolute jump.
constexpr int kMaxLineFeeds = 3;

std::uint32_t cell_value(const std::uint8_t* screen, int index) {
    return static_cast<std::uint32_t>(screen[2 * index]) |
           (static_cast<std::uint32_t>(screen[2 * index + 1]) << 8);
}

std::uint8_t character_of(std::uint32_t cell) {
    return static_cast<std::uint8_t>(cell & 0xFF);
}

std::uint8_t attribute_of(std::uint32_t cell) {
    return static_cast<std::uint8_t>((cell >> 8) & 0xFF);
}

int background_of(std::uint8_t attribute) {
    return (attribute >> 4) & 7;
}

// 0, 32 and 255 all show as an empty cell.
bool is_blank(std::uint8_t character) {
    return character == 0 || character == ' ' || character == 255;
}

// Two cells look the same when they are equal, or both blank on the same
// background (a blank's foreground and blink do not show).
bool looks_same(std::uint32_t shown, std::uint32_t wanted) {
    if (shown == wanted) {
        return true;
    }
    if (shown == kUnknownCell) {
        return false;
    }
    return is_blank(character_of(shown)) && is_blank(character_of(wanted)) &&
           background_of(attribute_of(shown)) == background_of(attribute_of(wanted));
}

// PC colour index to ANSI colour index: the two orders differ by swapping the
// red and blue bits.
int ansi_colour(int pc) {
    return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

void append_number(std::string& out, int value) {
    out += std::to_string(value);
}

void append_colour(std::string& out, int colour, bool background, bool truecolor) {
    if (truecolor) {
        out += background ? "48;2;" : "38;2;";
        const format::VgaColour& rgb = format::kVgaPalette[static_cast<std::size_t>(colour)];
        append_number(out, rgb.red);
        out += ';';
        append_number(out, rgb.green);
        out += ';';
        append_number(out, rgb.blue);
    } else if (background) {
        append_number(out, 40 + ansi_colour(colour));
    } else {
        append_number(out, (colour & 8 ? 90 : 30) + ansi_colour(colour & 7));
    }
}

std::uint8_t wire_attribute(const Renderer& r) {
    return static_cast<std::uint8_t>(r.foreground | (r.background << 4) | (r.blink << 7));
}

// SGR for a look (bold, reverse video, blink) on a terminal without colours.
// VT100s know no SGR that turns one of them off, so turning one off resets
// all and names those that stay. For a blank cell only reverse video matters.
void set_look(Renderer& r, std::uint8_t look, bool blank_only, std::string& out) {
    const bool known = r.foreground >= 0 && r.background >= 0 && r.blink >= 0;
    int bold = look & 8;
    const int reverse = background_of(look);
    int blink = look >> 7;
    if (blank_only && known) {
        bold = r.foreground;
        blink = r.blink;
    }
    if (known && bold == r.foreground && reverse == r.background && blink == r.blink) {
        return;
    }
    const bool reset = !known || (r.foreground != 0 && bold == 0) ||
                       (r.background != 0 && reverse == 0) || (r.blink != 0 && blink == 0);
    std::string parts = reset ? "0" : "";
    auto add = [&parts](bool wanted, bool on_wire, const char* part) {
        if (wanted && !on_wire) {
            parts += parts.empty() ? "" : ";";
            parts += part;
        }
    };
    add(bold != 0, !reset && r.foreground != 0, "1");
    add(blink != 0, !reset && r.blink != 0, "5");
    add(reverse != 0, !reset && r.background != 0, "7");
    // SGR: the looks of the cells that follow.
    out += "\x1b[";
    out += parts;
    out += 'm';
    r.foreground = bold;
    r.background = reverse;
    r.blink = blink;
}

// SGR for `attribute`, naming only what differs from the colours already on
// the wire. For a blank cell only the background matters.
void set_attribute(Renderer& r, std::uint8_t attribute, bool blank_only, std::string& out) {
    if (!r.options.colour) {
        set_look(r, attribute, blank_only, out);
        return;
    }
    const int foreground = attribute & 15;
    const int background = background_of(attribute);
    const int blink = attribute >> 7;
    const bool known = r.foreground >= 0 && r.background >= 0 && r.blink >= 0;
    std::string parts;
    auto add = [&parts](const std::string& part) {
        if (!parts.empty()) {
            parts += ';';
        }
        parts += part;
    };
    std::string colour;
    if (!known) {
        // Reset first: then blink is off and both colours are named.
        add("0");
        r.blink = 0;
        r.foreground = -1;
        r.background = -1;
    }
    if (r.foreground != foreground && (!blank_only || !known)) {
        colour.clear();
        append_colour(colour, foreground, false, r.options.truecolor);
        add(colour);
        r.foreground = foreground;
    }
    if (r.background != background) {
        colour.clear();
        append_colour(colour, background, true, r.options.truecolor);
        add(colour);
        r.background = background;
    }
    if (r.blink != blink && !blank_only) {
        add(blink ? "5" : "25");
        r.blink = blink;
    }
    if (!parts.empty()) {
        // SGR: the colours of the cells that follow.
        out += "\x1b[";
        out += parts;
        out += 'm';
    }
}

void append_glyph(const RenderOptions& options, std::uint8_t character, std::string& out) {
    if (options.utf8) {
        format::append_utf8(out, format::code_page_glyph(options.code_page, character));
    } else {
        out += format::code_page_to_ascii(options.code_page, character);
    }
}

std::size_t glyph_length(const RenderOptions& options, std::uint8_t character) {
    if (!options.utf8) {
        return 1;
    }
    const char32_t code_point = format::code_page_glyph(options.code_page, character);
    return code_point < 0x80 ? 1 : (code_point < 0x800 ? 2 : 3);
}

// CUP: the cursor to a terminal row and column.
std::string absolute_move(int row, int column) {
    std::string out = "\x1b[";
    if (row != 1 || column != 1) {
        append_number(out, row);
        if (column != 1) {
            out += ';';
            append_number(out, column);
        }
    }
    out += 'H';
    return out;
}

// A move along the current row from `from` to `to`.
std::string row_move(int from, int to) {
    if (to == from) {
        return {};
    }
    if (to > from) {
        // CUF: the cursor forward.
        return to - from == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(to - from) + "C";
    }
    std::string back = to - 1 == 0 ? std::string("\r") : "\r" + row_move(1, to);
    if (from - to <= 4 && static_cast<std::size_t>(from - to) < back.size()) {
        return std::string(static_cast<std::size_t>(from - to), '\b');
    }
    // CUB: the cursor back, shorter than CR and CUF to the first column of a
    // screen that stands in the middle of the terminal.
    std::string backward = "\x1b[" + std::to_string(from - to) + "D";
    return backward.size() < back.size() ? backward : back;
}

// The shortest bytes that take the cursor to terminal (row, column): an
// absolute jump, or relative moves with CR, LF (which keeps the column), BS,
// CUF and CUB.
std::string cursor_move(const Renderer& r, int row, int column) {
    std::string best = absolute_move(row, column);
    if (r.row <= 0 || r.column <= 0) {
        return best;
    }
    auto consider = [&best](const std::string& candidate) {
        if (candidate.size() < best.size()) {
            best = candidate;
        }
    };
    if (row == r.row) {
        consider(row_move(r.column, column));
    } else if (row > r.row && row - r.row <= kMaxLineFeeds) {
        const std::string feeds(static_cast<std::size_t>(row - r.row), '\n');
        consider(feeds + row_move(r.column, column));
    }
    return best;
}

void move_to_terminal(Renderer& r, int row, int column, std::string& out) {
    out += cursor_move(r, row, column);
    r.row = row;
    r.column = column;
}

int terminal_row(const Renderer& r, int row) {
    return row + r.placement.row_offset;
}

int terminal_column(const Renderer& r, int column) {
    return column + r.placement.column_offset;
}

// Takes the cursor to a cell of the screen.
void move_to(Renderer& r, int row, int column, std::string& out) {
    move_to_terminal(r, terminal_row(r, row), terminal_column(r, column), out);
}

// The cursor after a character written at screen `column`: one cell on, or
// still in the terminal's last column (autowrap is off there).
void advance(Renderer& r, int column) {
    r.column = std::min(terminal_column(r, column) + 1, r.placement.terminal_columns);
}

// Writing the unchanged cells from the cursor up to `column` instead of
// jumping over them, when that is shorter and needs no colour change.
bool rewrite_gap(Renderer& r, const std::uint8_t* screen, int row, int column, std::string& out) {
    const int from = r.column - r.placement.column_offset;
    if (r.row != terminal_row(r, row) || from < 1 || from >= column) {
        return false;
    }
    const std::uint8_t wire = wire_attribute(r);
    std::size_t cost = 0;
    for (int c = from; c < column; ++c) {
        const std::uint32_t cell = cell_value(screen, (row - 1) * kColumns + (c - 1));
        const std::uint8_t attribute = attribute_of(cell);
        const bool fits = attribute == wire || (is_blank(character_of(cell)) &&
                                                background_of(attribute) == r.background);
        if (!fits) {
            return false;
        }
        cost += glyph_length(r.options, character_of(cell));
    }
    if (cost > cursor_move(r, terminal_row(r, row), terminal_column(r, column)).size()) {
        return false;
    }
    for (int c = from; c < column; ++c) {
        const int index = (row - 1) * kColumns + (c - 1);
        append_glyph(r.options, character_of(cell_value(screen, index)), out);
        r.shown[static_cast<std::size_t>(index)] = cell_value(screen, index);
    }
    r.column = terminal_column(r, column);
    return true;
}

// A run of changed blank cells on one background is cheaper to erase (ECH, or
// EL to the end of an 80-column terminal's row) when the terminal fills
// erased cells with the current background. Returns the cells done, 0 if the
// run is left to ordinary writing.
int erase_run(Renderer& r, const std::uint8_t* screen, int row, int column, std::string& out) {
    const int base = (row - 1) * kColumns;
    const std::uint8_t attribute = attribute_of(cell_value(screen, base + column - 1));
    // Without colours only a run in the terminal's own background is erased:
    // whether erasing keeps reverse video is not known.
    if (!r.options.background_erase || (!r.options.colour && background_of(attribute) != 0)) {
        return 0;
    }
    int end = column;
    while (end < kColumns) {
        const std::uint32_t next = cell_value(screen, base + end);
        if (!is_blank(character_of(next)) ||
            background_of(attribute_of(next)) != background_of(attribute)) {
            break;
        }
        ++end;
    }
    const int count = end - column + 1;
    std::string erase;
    // EL erases to the end of the terminal's row, so only where the screen
    // ends there; ECH erases the cells of the run alone.
    if (end == kColumns && terminal_column(r, kColumns) == r.placement.terminal_columns) {
        erase = "\x1b[K";
    } else {
        erase = count == 1 ? std::string("\x1b[X") : "\x1b[" + std::to_string(count) + "X";
    }
    // After an erase the cursor has not moved; reaching the next cell costs a
    // short forward move unless the run ends the row.
    const std::size_t cost = erase.size() + (end == kColumns ? 0 : 4);
    if (cost >= static_cast<std::size_t>(count)) {
        return 0;
    }
    move_to(r, row, column, out);
    set_attribute(r, attribute, true, out);
    out += erase;
    const std::uint32_t blank = ' ' | (static_cast<std::uint32_t>(wire_attribute(r)) << 8);
    for (int c = column; c <= end; ++c) {
        r.shown[static_cast<std::size_t>(base + c - 1)] = blank;
    }
    return count;
}

void render_rows(Renderer& r, const std::uint8_t* screen, int first_row, int last_row,
                 std::string& out) {
    first_row = std::max(first_row, r.placement.first_row);
    last_row = std::min(last_row, r.placement.last_row);
    for (int row = first_row; row <= last_row; ++row) {
        const int base = (row - 1) * kColumns;
        int column = 1;
        while (column <= kColumns) {
            const int index = base + column - 1;
            const std::uint32_t cell = cell_value(screen, index);
            if (looks_same(r.shown[static_cast<std::size_t>(index)], cell)) {
                ++column;
                continue;
            }
            const std::uint8_t character = character_of(cell);
            if (is_blank(character)) {
                const int erased = erase_run(r, screen, row, column, out);
                if (erased > 0) {
                    column += erased;
                    continue;
                }
            }
            if (!rewrite_gap(r, screen, row, column, out)) {
                move_to(r, row, column, out);
            }
            // A blank that is written gets its whole attribute, so that the
            // terminal holds the cell exactly as the screen has it.
            set_attribute(r, attribute_of(cell), false, out);
            append_glyph(r.options, character, out);
            r.shown[static_cast<std::size_t>(index)] = cell;
            advance(r, column);
            ++column;
        }
    }
}

void render_cursor(Renderer& r, const Cursor& cursor, std::string& out) {
    // A cursor on the row a short terminal leaves out is not shown either.
    if (!cursor.visible || cursor.row < r.placement.first_row ||
        cursor.row > r.placement.last_row) {
        if (r.cursor_visible != 0) {
            // DECTCEM: cursor hidden.
            out += "\x1b[?25l";
            r.cursor_visible = 0;
        }
        return;
    }
    move_to(r, cursor.row, cursor.column, out);
    if (r.cursor_visible != 1) {
        // DECTCEM: cursor shown.
        out += "\x1b[?25h";
        r.cursor_visible = 1;
    }
}

// The background of most cells of the screen (the lowest on a tie): cells on
// any other background stand out in reverse video when there are no colours.
int most_common_background(const std::uint8_t* screen) {
    std::array<int, 8> counts{};
    for (int index = 0; index < kCells; ++index) {
        ++counts[static_cast<std::size_t>(background_of(screen[2 * index + 1]))];
    }
    return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// A cell's look without colours. A blank shows neither bold nor blink.
std::uint8_t look_of(const RenderOptions& options, std::uint8_t character, std::uint8_t attribute,
                     int common_background) {
    const int foreground = attribute & 15;
    const bool blank = is_blank(character);
    const bool bold = options.bold && !blank && (foreground >= 8 || foreground == 4);
    const bool reverse = options.reverse_video && background_of(attribute) != common_background;
    const bool blink = options.blink && !blank && (attribute & 0x80) != 0;
    return static_cast<std::uint8_t>((bold ? 8 : 0) | (reverse ? 0x10 : 0) | (blink ? 0x80 : 0));
}

// The screen as the renderer compares and sends it: itself in colour, or
// its looks.
const std::uint8_t* looks_of(const RenderOptions& options, const std::uint8_t* screen,
                             std::array<std::uint8_t, kCells * 2>& looks) {
    if (options.colour) {
        return screen;
    }
    const int common_background = most_common_background(screen);
    for (std::size_t byte = 0; byte < looks.size(); byte += 2) {
        looks[byte] = screen[byte];
        looks[byte + 1] = look_of(options, screen[byte], screen[byte + 1], common_background);
    }
    return looks.data();
}

bool row_is_blank(const std::uint8_t* screen, int row) {
    for (int column = 1; column <= kColumns; ++column) {
        const int index = (row - 1) * kColumns + column - 1;
        const std::uint8_t character = screen[2 * index];
        if ((character != ' ' && character != 0) || background_of(screen[2 * index + 1]) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool fits_terminal(int columns, int rows) {
    return columns >= kColumns && rows >= kMinimumRows;
}

int left_out_row(const std::uint8_t* screen) {
    return !row_is_blank(screen, 1) && row_is_blank(screen, kRows) ? kRows : 1;
}

ScreenPlacement place_screen(int columns, int rows, const std::uint8_t* screen) {
    ScreenPlacement placement;
    placement.terminal_columns = columns;
    placement.terminal_rows = rows;
    placement.column_offset = (columns - kColumns) / 2;
    if (rows >= kRows) {
        placement.row_offset = (rows - kRows) / 2;
    } else if (left_out_row(screen) == 1) {
        placement.first_row = 2;
        placement.row_offset = -1;
    } else {
        placement.last_row = kRows - 1;
    }
    return placement;
}

void reset_renderer(Renderer& renderer, const RenderOptions& options,
                    const ScreenPlacement& placement) {
    renderer = Renderer{};
    renderer.options = options;
    renderer.placement = placement;
    renderer.shown.fill(kUnknownCell);
}

void render_clear(Renderer& renderer, std::string& out) {
    // SGR 0 then ED 2: the whole terminal blank in its default colours.
    out += "\x1b[0m\x1b[2J";
    // Without colours a cleared cell is exactly a blank in the default look.
    renderer.shown.fill(renderer.options.colour ? kUnknownCell : ' ');
    renderer.foreground = -1;
    renderer.background = -1;
    renderer.blink = -1;
}

void render_frame(Renderer& renderer, const std::uint8_t* screen, const Cursor& cursor,
                  std::string& out) {
    render_rows(renderer, looks_of(renderer.options, screen, renderer.looks), 1, kRows, out);
    render_cursor(renderer, cursor, out);
}

void render_move(Renderer& renderer, const std::uint8_t* before, int left, int top, int right,
                 int bottom, int new_left, int new_top, std::string& out) {
    const int height = bottom - top + 1;
    const int distance = new_top - top;
    const int region_top = std::min(top, new_top);
    const int region_bottom = std::max(bottom, new_top + height - 1);
    // Only rows that the terminal shows can scroll there.
    const bool valid =
        left == 1 && right == kColumns && new_left == 1 && top >= 1 && bottom <= kRows &&
        top <= bottom && new_top >= 1 && new_top + height - 1 <= kRows &&
        region_top >= renderer.placement.first_row && region_bottom <= renderer.placement.last_row;
    if (!valid || distance == 0 || std::abs(distance) >= height) {
        return;
    }
    // The rows about to move must be right on the terminal before they move.
    render_rows(renderer, looks_of(renderer.options, before, renderer.looks), top, bottom, out);

    const int lines = std::abs(distance);
    const int first_vacated = distance < 0 ? region_bottom - lines + 1 : region_top;
    const int last_vacated = first_vacated + lines - 1;
    // The rows the scroll empties are filled in the current background on
    // most terminals, in the default colours on the others. Without colours
    // that is a blank in the default look either way. With colours the
    // background is that of the cells most likely to be drawn there, unless
    // blank margins beside the screen share the rows: they must stay in the
    // default colours (tmux fills in the current background whatever its
    // entry says), so those rows are drawn again.
    const bool margins = renderer.placement.terminal_columns > kColumns;
    std::uint32_t blank = kUnknownCell;
    if (!renderer.options.colour) {
        set_attribute(renderer, 0, false, out);
        blank = ' ';
    } else if (margins) {
        // SGR 0: the default colours.
        out += "\x1b[0m";
        renderer.foreground = -1;
        renderer.background = -1;
        renderer.blink = -1;
    } else {
        // The rows the scroll empties are not written by the move: they
        // hold the same cells before and after it.
        const std::uint8_t blank_attribute = before[2 * ((first_vacated - 1) * kColumns) + 1];
        set_attribute(renderer, blank_attribute, false, out);
        if (renderer.options.background_erase) {
            blank = ' ' | (static_cast<std::uint32_t>(wire_attribute(renderer)) << 8);
        }
    }
    // DECSTBM: the scroll region, in terminal rows.
    out += "\x1b[";
    append_number(out, terminal_row(renderer, region_top));
    out += ';';
    append_number(out, terminal_row(renderer, region_bottom));
    out += 'r';
    // LF at the region's bottom scrolls it up, reverse index (RI) at its top
    // scrolls it down: both work on every VT100-like terminal.
    out += absolute_move(terminal_row(renderer, distance < 0 ? region_bottom : region_top), 1);
    for (int i = 0; i < lines; ++i) {
        out += distance < 0 ? "\n" : "\x1bM";
    }
    // DECSTBM with no rows: the region is the whole terminal again.
    out += "\x1b[r";
    // Setting or resetting the region homes the cursor on most terminals but
    // not all; the next move is absolute.
    renderer.row = 0;
    renderer.column = 0;

    auto& shown = renderer.shown;
    const auto row_begin = [&shown](int row) {
        return shown.begin() + static_cast<std::ptrdiff_t>((row - 1) * kColumns);
    };
    if (distance < 0) {
        std::copy(row_begin(region_top + lines), row_begin(region_bottom + 1),
                  row_begin(region_top));
    } else {
        std::copy_backward(row_begin(region_top), row_begin(region_bottom - lines + 1),
                           row_begin(region_bottom + 1));
    }
    std::fill(row_begin(first_vacated), row_begin(last_vacated + 1), blank);
}

std::string render_size_notice(int columns, int rows) {
    const std::string text = "The terminal is " + std::to_string(columns) + " x " +
                             std::to_string(rows) + "; doxview needs at least " +
                             std::to_string(kColumns) + " x " + std::to_string(kMinimumRows) +
                             ". Please make it larger, or press q or Esc to leave.";
    // Default colours, the whole terminal cleared, the cursor hidden.
    std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
    // Word-wrapped to the width, one line per terminal row from the top.
    const int width = std::max(columns, 1);
    int row = 1;
    std::size_t position = 0;
    while (position < text.size() && row <= std::max(rows, 1)) {
        std::size_t end = position + static_cast<std::size_t>(width);
        if (end < text.size()) {
            const std::size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > position) {
                end = space;
            }
        } else {
            end = text.size();
        }
        out += absolute_move(row, 1);
        out.append(text, position, end - position);
        position = end;
        while (position < text.size() && text[position] == ' ') {
            ++position;
        }
        ++row;
    }
    return out;
}

namespace {

// Columns 1 to `end` of a row in their colours (or looks), then SGR 0.
void append_row(const std::uint8_t* screen, int row, int end, const RenderOptions& options,
                std::string& out) {
    const int base = (row - 1) * kColumns;
    Renderer r;
    r.options = options;
    for (int column = 1; column <= end; ++column) {
        const std::uint32_t cell = cell_value(screen, base + column - 1);
        set_attribute(r, attribute_of(cell), false, out);
        append_glyph(options, character_of(cell), out);
    }
    out += "\x1b[0m";
}

}  // namespace

std::string render_final_rows(const std::uint8_t* screen, const RenderOptions& options) {
    std::array<std::uint8_t, kCells * 2> looks{};
    screen = looks_of(options, screen, looks);
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        const int base = (row - 1) * kColumns;
        int end = kColumns;
        while (end > 0 && is_blank(screen[2 * (base + end - 1)])) {
            --end;
        }
        if (end == 0) {
            continue;
        }
        append_row(screen, row, end, options, out);
        out += "\r\n";
    }
    return out;
}

std::string render_text_screen(const std::uint8_t* screen, const RenderOptions& options) {
    std::array<std::uint8_t, kCells * 2> looks{};
    screen = looks_of(options, screen, looks);
    std::string out;
    for (int row = 1; row <= kRows; ++row) {
        append_row(screen, row, kColumns, options, out);
        out += '\n';
    }
    return out;
}

}  // namespace console
