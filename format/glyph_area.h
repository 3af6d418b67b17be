#pragma once

#include <cstddef>

namespace format {

// The glyph area of the pixel face (pixels/glyph_table.h): the 8 x 16
// glyphs of code pages, a head mark and then one table of 4,096 bytes per
// code page (256 glyphs of 16 rows, top first, bit 7 the leftmost pixel).
// Little endian, offsets from the area's first byte:
//
//   0    16       the mark: byte 26, then "doxview glyphs", byte 26
//   16   2        the number of tables
//   18   2        the code page of the first table
//   20   12       zeros
//   32   4,096 n  the tables
//
// A native build holds every code page a reader can carry. The browser
// page holds one, its reader's own: doxpack --web finds the area by its
// mark in the module's initial memory and writes the table of the page's
// code page over the 437 it is built with.
constexpr std::size_t kGlyphMarkBytes = 16;
constexpr std::size_t kGlyphCountOffset = 16;
constexpr std::size_t kGlyphCodePageOffset = 18;
constexpr std::size_t kGlyphHeaderBytes = 32;
constexpr std::size_t kGlyphTableBytes = 256 * 16;
constexpr char kGlyphMark[] =
    "\x1A"
    "doxview glyphs\x1A";
static_assert(sizeof kGlyphMark == kGlyphMarkBytes + 1);

}  // namespace format
