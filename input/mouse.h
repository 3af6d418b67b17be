#pragma once

#include <cstdint>

namespace input {

// Set to 1 by the viewer when the mouse presence test succeeds; never
// cleared. No driver function but the presence test is called while it is 0.
extern std::int16_t g_mouse_present;

enum MouseDirection : std::int16_t { kMouseNone = 0, kMouseUp = 3, kMouseDown = 4 };

// 1 when a mouse driver is installed (this also resets the driver), else 0.
std::int16_t mouse_presence_test();
// The direction of the vertical motion since the last reading.
void read_mouse_direction(std::int16_t& direction);
void set_mouse_sensitivity(std::int16_t speed, std::int16_t threshold);

}  // namespace input
