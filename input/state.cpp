/*
 * Plain assignments to shared globals, so repeated calls change nothing further.
 */
#include "input/state.h"

#include "input/input_field.h"
#include "input/mouse.h"

namespace input {

void reset_input_state() {
    g_last_key = 0;
    g_mouse_present = 0;
}

}  // namespace input
