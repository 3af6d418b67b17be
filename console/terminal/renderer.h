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
// writes them, one write per frame. The 80x25 screen sits in the top-left
// corner of the terminal.
namespace console {

struct RenderOptions {
    bool truecolor = false;  // exact VGA colours as 24-bit SGR
    bool utf8 = true;        // code page 437 as Unicode, else ASCII look-alikes
    // Erasing and scrolling fill cells with the current background colour
    // (xterm, tmux, the Linux console do; GNU screen does not by default).
    bool background_erase = false;
};

// What the renderer believes the terminal shows and where its cursor and
// colours are. Unknown values are sent in full the next time they matter.
struct Renderer {
    RenderOptions options;
    int terminal_columns = kColumns;
    // Cell as shown: character | attribute << 8, or kUnknownCell.
    std::array<std::uint32_t, kCells> shown{};
    int row = 0;  // terminal cursor, from 1; 0 when not known
    int column = 0;
    int foreground = -1;  // SGR state on the wire, -1 when not known
    int background = -1;
    int blink = -1;
    int cursor_visible = -1;
};

constexpr std::uint32_t kUnknownCell = 0xFFFFFFFFu;

// Forgets everything the terminal shows (its contents will be redrawn).
void reset_renderer(Renderer& renderer, const RenderOptions& options, int columns);

// Clears the terminal in its default colours and forgets its contents, so
// that the next frame is drawn whole.
void render_clear(Renderer& renderer, std::string& out);

// The bytes that bring the terminal from what it shows to `screen` (80x25
// cells, character then attribute) with the console's cursor.
void render_frame(Renderer& renderer, const std::uint8_t* screen, const ConsoleState& cursor,
                  std::string& out);

// Moves a block of `screen` as the console's move_rectangle does. A
// full-width move whose rows overlap is sent as a scroll: changes made before
// it are sent first, then the rows scroll inside a scroll region, and the
// rows the scroll left blank are redrawn by the next frame. Other moves only
// change `screen` and reach the terminal with the next frame.
void render_move(Renderer& renderer, std::uint8_t* screen, int left, int top, int right, int bottom,
                 int new_left, int new_top, std::string& out);

// The screen on a terminal smaller than 80x25: a clear screen and a notice
// that names the size needed and the size there is.
std::string render_size_notice(int columns, int rows);

// The rows of `screen` that are not blank, trailing blanks trimmed, each in
// its colours and followed by a colour reset and a line end: what stays on
// the normal screen when the program ends.
std::string render_final_rows(const std::uint8_t* screen, const RenderOptions& options);

// All 25 rows of `screen` in full, each in its colours (blink as SGR 5) and
// ended by a colour reset and a line feed: the screen as a text file that
// shows as it is on a terminal.
std::string render_text_screen(const std::uint8_t* screen, const RenderOptions& options);

}  // namespace console
