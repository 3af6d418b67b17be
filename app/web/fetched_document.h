#pragma once

#include <optional>

#include "viewer/document.h"

namespace app::web {

// When block 1 says the page's document is a file of its own, starts
// fetching it and has the menu wait for it before the viewer or the export
// opens; otherwise does nothing.
void start_fetching_document();

// The page's document as it is now: the program's own, or the fetched one
// once all of it has come and been checked; nothing before.
std::optional<viewer::Document> page_document();

// Whether the reader has opened the fetched document, and the rest of it is
// still coming.
bool document_coming();

}  // namespace app::web
