#pragma once

#include <cstdint>

#include "screen/window.h"

namespace viewer {

// The viewer's two windows, made by the main sequence and kept to the end:
// the text window (screen rows 4-25) and the status window (row 2, with its
// bevel rows 1 and 3).
extern screen::TextWindow* g_text_window;
extern screen::TextWindow* g_status_window;

// The status bar: key hints with pipe colour codes, 110 bytes that fill the
// 80 columns of screen row 2; the read percentage goes over columns 77-79.
extern const char kViewerStatusLine[];

// Reads the document until Esc. Expects both windows, the document state,
// a hidden cursor and the console output window on the whole screen.
void run_viewer();

// The pieces of the viewer. The movements act on the top line and assume
// the caller has checked that the move is possible.
void paint_page(std::int16_t start);
void scroll_down_one_line();
void scroll_up_one_line();
void page_down();
void page_up();
// The per-cent value for the current top line (the bottom row's line
// against the last line index).
double read_percentage();
void show_read_percentage(double value);
// The next key code; with a mouse, vertical motion comes back as Up or Down.
std::int16_t read_viewer_key();

}  // namespace viewer
