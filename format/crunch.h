#pragma once

#include <cstdint>

namespace format {

// The codes of the crunched screen format, by the value of the byte read:
//   0-15    set the foreground        16-23   set the background (value - 16)
//   24      next row (row start + 80) 25 n    n + 1 spaces
//   26 n c  n + 1 characters c        27      toggle the blink bit
//   28-31   nothing                   32-255  one cell of that character
namespace crunch_code {
constexpr std::uint8_t kLastForeground = 15;
constexpr std::uint8_t kFirstBackground = 16;
constexpr std::uint8_t kLastBackground = 23;
constexpr std::uint8_t kNextRow = 24;
constexpr std::uint8_t kSpaceRun = 25;
constexpr std::uint8_t kCharacterRun = 26;
constexpr std::uint8_t kBlinkToggle = 27;
constexpr std::uint8_t kFirstCharacter = 32;
constexpr std::uint8_t kSpace = 32;
}  // namespace crunch_code

// Expands a crunched screen image of `length` bytes into a screen buffer of
// 80 x 25 cells (character byte, attribute byte) starting at `destination`.
void decode_crunched(const std::uint8_t* image, std::uint16_t length, std::uint8_t* destination);

}  // namespace format
