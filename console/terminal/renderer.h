#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"

// Shows the 80x25 screen buffer on a terminal with as few bytes as it can:
// the renderer remembers what the terminal shows and, for each new frame,
// sends only the cells that changed, the cursor moves between them and the
// colour changes they need. A full-width block move becomes a scroll of a
// scroll region. The renderer only produces bytes; the terminal console
// writes them, one write per frame. The 80x25 screen sits in the middle of
// a larger terminal, blank around it in the terminal's default colours; a
// terminal of 24 rows shows 24 of its 25 rows.
namespace console {

// The fewest rows a terminal may have: one row of the screen is then left out.
constexpr int kMinimumRows = kRows - 1;

struct RenderOptions {
    bool truecolor = false;  // exact VGA colours as 24-bit SGR
    bool utf8 = true;        // the code page as Unicode, else ASCII look-alikes
    int code_page = 437;     // what the character bytes are
    // Erasing and scrolling fill cells with the current background colour
    // (xterm, the Linux console do; tmux and GNU screen are not counted on).
    bool background_erase = false;
    // False: no colour is sent. Text is in the terminal's default colours, a
    // cell whose background is not the screen's most common one is in reverse
    // video, bright and red text is bold and blink is the terminal's blink.
    bool colour = true;
    // What a terminal without colours can show; each is left out without it.
    bool reverse_video = true;
    bool bold = true;
    bool blink = true;
};

// Where the screen sits on the terminal: terminal column = screen column +
// column_offset and terminal row = screen row + row_offset, for the screen
// rows first_row to last_row; the other rows are not shown.
struct ScreenPlacement {
    int terminal_columns = kColumns;
    int terminal_rows = kRows;
    int column_offset = 0;
    int row_offset = 0;
    int first_row = 1;
    int last_row = kRows;
    bool operator==(const ScreenPlacement&) const = default;
};

// Whether the screen can be shown on a terminal of this size at all.
bool fits_terminal(int columns, int rows);

// The row that a terminal of 24 rows leaves out, 1 or 25: row 1, unless row 1
// holds something and row 25 is blank (every cell a space or NUL on black).
int left_out_row(const std::uint8_t* screen);

// The screen centred on a terminal that fits it (`screen` decides the row
// left out of a 24-row terminal).
ScreenPlacement place_screen(int columns, int rows, const std::uint8_t* screen);

// What the renderer believes the terminal shows and where its cursor and
// colours are. Unknown values are sent in full the next time they matter.
// Without colours the cells are compared and sent in their looks: an
// attribute whose foreground is 8 for bold, background 1 for reverse video
// and bit 7 for blink.
struct Renderer {
    RenderOptions options;
    ScreenPlacement placement;
    // Cell as shown: character | attribute << 8, or kUnknownCell.
    std::array<std::uint32_t, kCells> shown{};
    // The screen in its looks, when there are no colours.
    std::array<std::uint8_t, kCells * 2> looks{};
    int row = 0;  // terminal cursor, from 1; 0 when not known
    int column = 0;
    int foreground = -1;  // SGR state on the wire, -1 when not known
    int background = -1;
    int blink = -1;
    int cursor_visible = -1;
};

constexpr std::uint32_t kUnknownCell = 0xFFFFFFFFu;

// Forgets everything the terminal shows (its contents will be redrawn).
void reset_renderer(Renderer& renderer, const RenderOptions& options,
                    const ScreenPlacement& placement);

// Clears the terminal in its default colours and forgets its contents, so
// that the next frame is drawn whole.
void render_clear(Renderer& renderer, std::string& out);

// The bytes that bring the terminal from what it shows to `screen` (80x25
// cells, character then attribute) with the console's cursor.
void render_frame(Renderer& renderer, const std::uint8_t* screen, const Cursor& cursor,
                  std::string& out);

// A block of `before` about to move as the console's move_rectangle moves
// it (the caller moves the cells). A full-width move whose rows overlap is
// sent as a scroll: changes made before it are sent first, then the rows
// scroll inside a scroll region, and the rows the scroll left blank are
// redrawn by the next frame. Other moves send nothing and reach the
// terminal with the next frame.
void render_move(Renderer& renderer, const std::uint8_t* before, int left, int top, int right,
                 int bottom, int new_left, int new_top, std::string& out);

// The screen on a terminal smaller than 80x24: a clear screen and a notice
// that names the size needed, the size there is and how to leave.
std::string render_size_notice(int columns, int rows);

// The rows of `screen` that are not blank, trailing blanks trimmed, each in
// its colours (or looks) and followed by a colour reset and a line end: what
// stays on the normal screen when the program ends, from its first column.
std::string render_final_rows(const std::uint8_t* screen, const RenderOptions& options);

// All 25 rows of `screen` in full, each in its colours (blink as SGR 5) and
// ended by a colour reset and a line feed: the screen as a text file that
// shows as it is on a terminal.
std::string render_text_screen(const std::uint8_t* screen, const RenderOptions& options);

}  // namespace console
