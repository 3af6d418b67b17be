#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pixels::font {

// The glyphs of a fixed 8 x 16 bitmap font by Unicode code point: 16 rows
// each, top first, bit 7 the leftmost pixel.
using Rows = std::array<std::uint8_t, 16>;

struct Font {
    std::map<char32_t, Rows> glyphs;
};

// Decodes an X11 PCF font (as bdftopcf writes it) whose cells are 8 x 16 and
// whose encoding is Unicode. On a fault `error` says what and the result is
// empty.
Font decode_pcf(const std::vector<std::uint8_t>& bytes, std::string& error);

// Reads a font file, gzip-compressed or not (Debian ships .pcf.gz).
std::vector<std::uint8_t> read_font_file(const std::string& path, std::string& error);

}  // namespace pixels::font
