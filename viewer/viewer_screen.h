#pragma once

#include <optional>

#include "screen/window.h"

namespace viewer {

// The viewer's two windows, the canvas of the viewer and of search mode:
// the text window (screen rows 4-25) and the status window (row 2, with its
// bevel rows 1 and 3). Whoever makes them keeps the records for as long as
// the viewer may run; the viewer and search mode write through them.
struct ViewerScreen {
    screen::TextWindow& text;
    screen::TextWindow& status;
};

// Constructs both windows into the records given, or on the heap for a null
// one: the text window from top 3 over the screen's width and height
// (yellow on blue), the status window on top 1, one row of the screen's
// width (black on light grey). Nothing when the heap had no room for one of
// them; a record already taken from the heap is then given back.
std::optional<ViewerScreen> construct_viewer_screen(screen::TextWindow* text_storage,
                                                    screen::TextWindow* status_storage);

}  // namespace viewer
