/*
 * Resets the screen layer, then the input layer, holding no state itself.
 */
#include "app/program_state.h"

#include "input/state.h"
#include "screen/state.h"

namespace app {

void reset_program_state() {
    screen::reset_screen_state();
    input::reset_input_state();
}

}  // namespace app
