#pragma once

#include <cstdint>

#include "screen/window.h"

namespace input {

// Colours of the field's text while it is edited (yellow on red unless a
// caller changes them), and the key code that ended the last editing.
constexpr std::int16_t kStartInputFg = 14;
constexpr std::int16_t kStartInputBg = 4;
extern std::int16_t g_input_fg;
extern std::int16_t g_input_bg;
extern std::uint8_t g_last_key;

// Edits `text` (the caller's buffer of at least width + 1 bytes) in a field
// of `width` cells at window position (x, y). Returns 0 when editing ended
// with Esc, else 1; on Enter the buffer receives the edited text.
std::int16_t input_field(screen::TextWindow& window, char* text, std::int16_t x, std::int16_t y,
                         std::int16_t width, std::int16_t fill);

}  // namespace input
