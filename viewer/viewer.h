#pragma once

#include <cstdint>

#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace viewer {

class TextFeed;

// The status bar: key hints with pipe colour codes, 110 bytes that fill the
// 80 columns of screen row 2; the read percentage goes over columns 77-79.
extern const char kViewerStatusLine[];

// Reads `document` in `windows` from its first line (or from
// `first_top_line`, which the caller keeps inside the document) until Esc,
// leaving its top line on the page shown last. F1 searches with `search`,
// which keeps the text and the case choice for the next search. Expects a
// hidden cursor and the console output window on the whole screen. With a
// `feed` (viewer/pager.h), the document is still coming: it grows as it
// comes, End, F1, F2 and a move past what has come wait for what they need,
// and the reading stops when the feed fails.
void run_viewer(Document& document, const ViewerScreen& windows, SearchState& search,
                LineNumber first_top_line = 0, TextFeed* feed = nullptr);

// The status bar written over row 2.
void write_status_line(const ViewerScreen& windows);

// The viewer's first screen, the same for a file's pager: the page from
// `first_top_line` under the status bar, and the mouse found and slowed.
void open_viewer(Document& document, const ViewerScreen& windows, LineNumber first_top_line);
// Acts on one key code by the viewer's key table (Esc and keys outside it
// change nothing); a reader with keys of its own hands the viewer's on.
void act_on_key(Document& document, const ViewerScreen& windows, SearchState& search,
                std::int16_t key);

// The pieces of the viewer. The movements act on the document's top line and
// assume the caller has checked that the move is possible.
void paint_page(const Document& document, const ViewerScreen& windows, LineNumber start);
void scroll_down_one_line(Document& document, const ViewerScreen& windows);
void scroll_up_one_line(Document& document, const ViewerScreen& windows);
void page_down(Document& document, const ViewerScreen& windows);
void page_up(Document& document, const ViewerScreen& windows);
// The per-cent value for the document's top line (the bottom row's line
// against the last line index).
double read_percentage(const Document& document);
void show_read_percentage(const ViewerScreen& windows, double value);
// The next key code; with a mouse, vertical motion comes back as Up or Down.
std::int16_t read_viewer_key();

}  // namespace viewer
