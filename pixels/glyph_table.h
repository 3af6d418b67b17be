#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pixels {

// The 8 x 16 glyphs of the 256 characters of each code page, generated at
// build time from the font file (see pixels/font/): the Unicode character
// each byte is in that code page, drawn as the font draws it; a byte the
// code page leaves unassigned is blank.
using GlyphRows = std::array<std::uint8_t, 16>;
struct CodePageGlyphs {
    int code_page;
    std::array<GlyphRows, 256> glyphs;
};
extern const CodePageGlyphs kGlyphTables[];
extern const std::size_t kGlyphTableCount;

}  // namespace pixels
