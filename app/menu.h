#pragma once

#include <cstdint>

#include "app/screens_area.h"
#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace app {

// The menu's two choices, by their bars from the top.
constexpr std::int16_t kChoiceViewer = 0;
constexpr std::int16_t kChoiceExport = 1;

// A menu's screen: the output window on the whole screen, cleared to black,
// and the crunched image decoded over it.
void show_menu_image(const StoredImage& image);
// Up and Down move the highlight between the two bars from
// `first_bar_row` on (columns 28-49), Enter takes the one highlighted:
// kChoiceViewer or kChoiceExport. With `document`, Enter takes it only once
// g_await_document (when there is one) says the document is there.
std::int16_t menu_choice(std::int16_t first_bar_row, viewer::Document* document = nullptr);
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
