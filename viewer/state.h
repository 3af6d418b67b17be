#pragma once

namespace viewer {

// Puts every program-wide setting of the viewer layer back to the value a
// fresh run starts with: no text or status window, an empty search text and
// pattern, a search that is not case-sensitive. A test starts each case
// from there.
void reset_viewer_state();

}  // namespace viewer
