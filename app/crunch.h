#pragma once

#include <cstdint>

namespace app {

// Expands a crunched screen image of `length` bytes into a screen buffer of
// 80 x 25 cells (character byte, attribute byte) starting at `destination`.
void decode_crunched(const std::uint8_t* image, std::uint16_t length, std::uint8_t* destination);

}  // namespace app
