#pragma once

namespace input {

// Puts every program-wide setting of the input layer back to the value a
// fresh run starts with: the last key of the field and the mouse-present
// flag. A test starts each case from there.
void reset_input_state();

}  // namespace input
