#pragma once

namespace screen {

// Puts every program-wide setting of the screen layer back to the value a
// fresh run starts with: all save slots free (their regions released), the
// heap without a limit and the full-screen window. A test starts each case
// from there.
void reset_screen_state();

}  // namespace screen
