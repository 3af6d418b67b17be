#pragma once

#include <cstdint>

#include "app/screens_area.h"
#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace app {

// The opening menu, `image`: read the document (from line `first_line`,
// counted from 1, in the viewer's `windows`, searching with `search`) or
// export it, ending with `export_failure` when ASCII.DOX cannot be opened;
// runs the choice on `document`.
void opening_menu(viewer::Document& document, const viewer::ViewerScreen& windows,
                  viewer::SearchState& search, long first_line = 1,
                  const StoredImage& image = menu_image(),
                  const char* export_failure = export_failure_line());
// The closing screen, `image`; waits for one key character and returns it.
std::uint8_t closing_screen(const StoredImage& image = closing_image());
// Sets the attribute of `count` cells from (column, row) on; characters stay.
void paint_bar(std::int16_t column, std::int16_t row, std::int16_t fg, std::int16_t bg,
               std::int16_t count);

}  // namespace app
