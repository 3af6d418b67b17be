#include "input/mouse.h"

#include "console/console.h"

namespace input {

std::int16_t g_mouse_present = 0;

// Placeholder until the mouse driver support lands: no mouse.
std::int16_t mouse_presence_test() {
    return 0;
}

void read_mouse_direction(std::int16_t& direction) {
    direction = kMouseNone;
}

void set_mouse_sensitivity(std::int16_t, std::int16_t) {}

}  // namespace input
