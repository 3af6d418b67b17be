#pragma once

#include <array>
#include <string>
#include <vector>

#include "pixels/font/pcf.h"

namespace pixels::font {

// The glyphs of the 256 characters of code page `code_page`, each taken
// from the font by the character's Unicode code point; a byte the code page
// leaves unassigned is blank. A character the font lacks is named in
// `error` (all of them, one per line) and the result is all blank.
std::array<Rows, 256> code_page_glyphs(const Font& font, std::string& error, int code_page = 437);

// The glyphs of one code page, for the table.
struct CodePageRows {
    int code_page;
    std::array<Rows, 256> glyphs;
};

// The C++ source that defines the glyph area of pixels/glyph_table.h with
// these glyphs; `origin` names the font in its opening comment.
std::string glyph_table_source(const std::vector<CodePageRows>& tables, const std::string& origin);

}  // namespace pixels::font
