#pragma once

#include <cstdint>

#include "screen/window.h"

namespace input {

// How the field looks while it is edited: its text in `fg` on `bg`, and
// the cells behind the text filled with `pad`. A field looks as below
// unless its caller says otherwise: yellow on red over light shade.
struct FieldLook {
    std::int16_t fg = 14;
    std::int16_t bg = 4;
    std::uint8_t pad = screen::kLightShade;
};

// The key code that ended the last editing.
extern std::uint8_t g_last_key;

// Edits `text` (the caller's buffer of at least width + 1 bytes) in a field
// of `width` cells at window position (x, y), drawn as `look` says. Returns
// 0 when editing ended with Esc, else 1; on Enter the buffer receives the
// edited text.
std::int16_t input_field(screen::TextWindow& window, char* text, std::int16_t x, std::int16_t y,
                         std::int16_t width, std::int16_t fill, const FieldLook& look = {});

}  // namespace input
