#pragma once

#include <cstdint>
#include <string>

namespace console {

// The Unicode code point that shows code page 437 character `code` on a PC
// text screen: the graphic glyphs for 1-31 and 127, the standard table for
// 128-255, and a space for 0 and 255 (both show as blanks).
char32_t cp437_to_unicode(std::uint8_t code);

// The code page 437 byte for a Unicode code point, or -1 when code page 437
// has no such character. Control codes 0-31 and 127 map to their glyphs'
// code points only (U+263A is 1, U+2302 is 127); the C0 controls themselves
// give -1.
int unicode_to_cp437(char32_t code_point);

// UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t code_point);

// A printable ASCII stand-in for code page 437 character `code`, for
// terminals whose locale is not UTF-8 (box lines become - | +, shades #).
char cp437_to_ascii(std::uint8_t code);

}  // namespace console
