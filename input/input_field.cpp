#include "input/input_field.h"

namespace input {

std::int16_t g_input_fg = 14;
std::int16_t g_input_bg = 4;
std::uint8_t g_last_key = 0;

// Placeholder until the field lands: ends at once as if Esc was pressed.
std::int16_t input_field(screen::TextWindow&, char*, std::int16_t, std::int16_t, std::int16_t,
                         std::int16_t) {
    return 0;
}

}  // namespace input
