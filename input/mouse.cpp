#include "input/mouse.h"

#include "console/console.h"

namespace input {

std::int16_t g_mouse_present = 0;

namespace {

// Mouse driver functions (interrupt 33h, number in AX).
constexpr std::int16_t kDriverReset = 0;
constexpr std::int16_t kDriverMotionCounters = 11;
constexpr std::int16_t kDriverSensitivity = 26;

}  // namespace

std::int16_t mouse_presence_test() {
    const console::InterruptVector vector = console::mouse_vector();
    // An empty vector, or one that points at a handler that returns at once,
    // means nobody answers interrupt 33h; calling it would do nothing useful.
    if (vector.segment == 0 && vector.offset == 0) {
        return 0;
    }
    if (vector.first_byte == console::kIretOpcode) {
        return 0;
    }
    console::MouseRegisters registers;
    registers.ax = kDriverReset;
    return console::mouse_driver(registers).ax == 0 ? 0 : 1;
}

void read_mouse_direction(std::int16_t& direction) {
    direction = kMouseNone;
    if (g_mouse_present == 0) {
        return;
    }
    console::MouseRegisters registers;
    registers.ax = kDriverMotionCounters;
    // DX is the vertical count since the last reading, positive towards the
    // user; only its sign matters, CX (horizontal) is not looked at.
    const std::int16_t vertical = console::mouse_driver(registers).dx;
    if (vertical > 0) {
        direction = kMouseDown;
    } else if (vertical < 0) {
        direction = kMouseUp;
    }
}

void set_mouse_sensitivity(std::int16_t speed, std::int16_t threshold) {
    if (g_mouse_present == 0) {
        return;
    }
    // BX horizontal speed, CX vertical speed, DX double-speed threshold.
    console::MouseRegisters registers;
    registers.ax = kDriverSensitivity;
    registers.bx = speed;
    registers.cx = speed;
    registers.dx = threshold;
    console::mouse_driver(registers);
}

}  // namespace input
