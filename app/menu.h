#pragma once

#include <cstdint>

#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace app {

// The opening menu: read the document (from line `first_line`, counted
// from 1, in the viewer's `windows`, searching with `search`) or export it;
// runs the choice on `document`.
void opening_menu(viewer::Document& document, const viewer::ViewerScreen& windows,
                  viewer::SearchState& search, long first_line = 1);
// The closing screen; waits for one key character and returns it.
std::uint8_t closing_screen();
// Sets the attribute of `count` cells from (column, row) on; characters stay.
void paint_bar(std::int16_t column, std::int16_t row, std::int16_t fg, std::int16_t bg,
               std::int16_t count);

}  // namespace app
