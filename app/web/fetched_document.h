#pragma once

namespace app::web {

// When block 1 says the page's document is a file of its own, starts
// fetching it and has the menu wait for it before the viewer or the export
// opens; otherwise does nothing.
void start_fetching_document();

}  // namespace app::web
