#pragma once

#include <cstddef>
#include <cstdint>

#include "format/glyph_area.h"

namespace pixels {

// The 8 x 16 glyphs of the 256 characters of code pages, generated at build
// time from the font file (see pixels/font/): for each byte, the font's
// glyph of the Unicode character the byte is in that code page; a byte the
// code page leaves unassigned is blank. The glyph area's layout is
// format/glyph_area.h's; kGlyphCodePages names its tables in order.
extern const std::uint8_t kGlyphArea[];
extern const int kGlyphCodePages[];
extern const std::size_t kGlyphTableCount;

}  // namespace pixels
