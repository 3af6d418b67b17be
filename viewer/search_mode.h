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
//
// `keys` says which keys a shown page takes: Space (find again) and Esc
// (stop) in a packed reader; the reader of a text file also takes less's
// q, Q and ZZ for Esc and n for Space.
enum class SearchKeys { kStock, kPager };
void search_mode(Document& document, const ViewerScreen& windows, SearchState& search,
                 SearchKeys keys = SearchKeys::kStock);

// Search mode without the dialog: the pages from `page_start` on, with the
// text `search` holds (which must not be empty).
void search_pages(Document& document, const ViewerScreen& windows, const SearchState& search,
                  LineNumber page_start, SearchKeys keys);

}  // namespace viewer
