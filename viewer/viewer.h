#pragma once

#include "screen/window.h"

namespace viewer {

// The viewer's two windows, made by the main sequence and kept to the end:
// the text window (screen rows 4-25) and the status window (row 2, with its
// bevel rows 1 and 3).
extern screen::TextWindow* g_text_window;
extern screen::TextWindow* g_status_window;

// Reads the document until Esc.
void run_viewer();

}  // namespace viewer
