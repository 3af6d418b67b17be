#pragma once

namespace viewer {

// F1 in the viewer: asks for a text, then shows the pages from the one on
// screen to the end that hold it, matches in red.
void search_mode();

}  // namespace viewer
