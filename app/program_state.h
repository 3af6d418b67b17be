#pragma once

namespace app {

// Puts the program-wide state of every layer above the console back as a
// fresh run of the program finds it (the console's own state and screen
// come back with console::install_backend). Tests call it before and after
// each case, so that no case sees what another left behind.
void reset_program_state();

}  // namespace app
