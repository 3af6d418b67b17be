#pragma once

#include <array>
#include <cstdint>

namespace format {

// The sixteen colours an attribute byte names (foreground bits 0-3,
// background bits 4-6), as the VGA's default DAC shows them: its 6-bit levels
// 0, 0x15, 0x2A and 0x3F scaled to 8 bits. Colour 6 is brown (0xAA5500), the
// one the hardware makes by halving the green of dark yellow.
struct VgaColour {
    std::uint8_t red, green, blue;
};

constexpr std::array<VgaColour, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

}  // namespace format
