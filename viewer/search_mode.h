#pragma once

#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace viewer {

// F1 in the viewer: asks for a text with the settings of `search` (which
// keep the text and the case choice for the next search), then shows in
// `windows` the pages of `document` from the one on screen to the end that
// hold it, matches in red. Esc on a shown page makes that page the
// document's top line.
void search_mode(Document& document, const ViewerScreen& windows, SearchState& search);

}  // namespace viewer
