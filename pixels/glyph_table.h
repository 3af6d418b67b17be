#pragma once

#include <array>
#include <cstdint>

namespace pixels {

// The 8 x 16 glyphs of all 256 code page 437 characters, generated at build
// time from the font file (see pixels/font/).
using GlyphRows = std::array<std::uint8_t, 16>;
extern const std::array<GlyphRows, 256> kGlyphTable;

}  // namespace pixels
