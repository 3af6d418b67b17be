/*
 * Hands the reset on to the screen, input and viewer layers in turn.
 */
#include "app/program_state.h"

#include "input/state.h"
#include "screen/state.h"
#include "viewer/state.h"

namespace app {

void reset_program_state() {
    screen::reset_screen_state();
    input::reset_input_state();
    viewer::reset_viewer_state();
}

}  // namespace app
