#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/doxpack/web.h"

namespace doxpack {

// The glyphs of code page `code_page` as a table of the glyph area
// (format/glyph_area.h), from the pixel face's tables built into doxpack;
// nothing when doxpack was built without the pixel face (no font).
std::optional<std::vector<std::uint8_t>> code_page_glyph_table(int code_page);

// The page's program with the glyphs of `code_page` in its glyph area, so
// that the canvas draws that code page and carries no other; the page as it
// is when it holds them already. False, with `error` saying why, when the
// program has no glyph area or doxpack has no glyphs to give it.
bool give_page_glyphs(web::Page& page, int code_page, std::string& error);

// The page's program with the table of `code_page` (format/code_page_tables.h)
// in place of the one it holds, so that it shows, types and searches that
// code page and carries no other. False, with `error` saying why, when the
// program has no such table.
bool give_page_code_page(web::Page& page, int code_page, std::string& error);

}  // namespace doxpack
