#pragma once

namespace app {

// The program from the hidden cursor to the farewell line; returns the exit
// status of a normal run (0). Fatal errors end the process inside it.
int run_program();

}  // namespace app
