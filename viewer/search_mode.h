#pragma once

#include "viewer/document.h"

namespace viewer {

// F1 in the viewer: asks for a text, then shows the pages of `document` from
// the one on screen to the end that hold it, matches in red. Esc on a shown
// page makes that page the document's top line.
void search_mode(Document& document);

}  // namespace viewer
