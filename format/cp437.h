#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace format {

// The Unicode code point that shows code page 437 character `code` on a PC
// text screen: the graphic glyphs for 1-31 and 127, the standard table for
// 128-255, and a space for 0 and 255 (both show as blanks).
char32_t cp437_to_unicode(std::uint8_t code);

// The code page 437 byte for a Unicode code point, or -1 when code page 437
// has no such character. Control codes 0-31 and 127 map to their glyphs'
// code points only (U+263A is 1, U+2302 is 127); the C0 controls themselves
// give -1.
int unicode_to_cp437(char32_t code_point);

// One UTF-8 character read at bytes[at]: its length in bytes and its code
// point. A byte that cannot start a well-formed sequence (overlong forms,
// surrogates and code points above U+10FFFF included) gives length 1 and code
// point -1; a sequence cut short by the end of the bytes gives length 0.
struct Utf8Character {
    std::size_t length = 0;
    long code_point = -1;
};
Utf8Character decode_utf8(const std::uint8_t* bytes, std::size_t count, std::size_t at);

// UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t code_point);

// A printable ASCII stand-in for code page 437 character `code`, for
// terminals whose locale is not UTF-8 (box lines become - | +, blocks #, shades . : %).
char cp437_to_ascii(std::uint8_t code);

}  // namespace format
