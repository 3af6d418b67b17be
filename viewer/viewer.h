#pragma once

#include <cstdint>

#include "screen/window.h"
#include "viewer/document.h"

namespace viewer {

// The viewer's two windows, made by the main sequence and kept to the end:
// the text window (screen rows 4-25) and the status window (row 2, with its
// bevel rows 1 and 3).
extern screen::TextWindow* g_text_window;
extern screen::TextWindow* g_status_window;

// Constructs both windows into the records given, or on the heap for a null
// one, and points g_text_window and g_status_window at them: the text window
// from top 3 over the screen's width and height (yellow on blue), the status
// window on top 1, one row of the screen's width (black on light grey).
// False when the heap had no room for one of them.
bool construct_viewer_windows(screen::TextWindow* text_storage, screen::TextWindow* status_storage);

// The status bar: key hints with pipe colour codes, 110 bytes that fill the
// 80 columns of screen row 2; the read percentage goes over columns 77-79.
extern const char kViewerStatusLine[];

// Reads `document` from its first line (or from `first_top_line`, which
// the caller keeps inside the document) until Esc, leaving its top line on
// the page shown last. Expects both windows, a hidden cursor and the console
// output window on the whole screen.
void run_viewer(Document& document, LineNumber first_top_line = 0);

// The pieces of the viewer. The movements act on the document's top line and
// assume the caller has checked that the move is possible.
void paint_page(const Document& document, LineNumber start);
void scroll_down_one_line(Document& document);
void scroll_up_one_line(Document& document);
void page_down(Document& document);
void page_up(Document& document);
// The per-cent value for the document's top line (the bottom row's line
// against the last line index).
double read_percentage(const Document& document);
void show_read_percentage(double value);
// The next key code; with a mouse, vertical motion comes back as Up or Down.
std::int16_t read_viewer_key();

}  // namespace viewer
