#pragma once

#include <array>
#include <string>

#include "pixels/font/pcf.h"

namespace pixels::font {

// The glyphs of the 256 code page 437 characters, each taken from the font
// by the character's Unicode code point. A character the font lacks is named
// in `error` (all of them, one per line) and the result is all blank.
std::array<Rows, 256> code_page_glyphs(const Font& font, std::string& error);

// The C++ source that defines pixels::kGlyphTable (pixels/glyph_table.h)
// with these glyphs; `origin` names the font in its opening comment.
std::string glyph_table_source(const std::array<Rows, 256>& glyphs, const std::string& origin);

}  // namespace pixels::font
