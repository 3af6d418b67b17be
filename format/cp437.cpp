#include "format/cp437.h"

#include "format/code_page.h"

namespace format {

namespace {

// Stand-ins for a terminal that cannot show Unicode, code by code. The three
// shades become . : % (light to dark): the light shade fills empty input
// fields, and there it must read as empty, not as typed text.
constexpr char kAscii[] =
    " oov****ooomfdd*><|!PS-|^v><L-^v !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>.:%|++++++|+++++"
    "++++-++++++++-+----++++||++#####asGpSsutFOOd8fen=+><||/~o..vn2# ";

}  // namespace

// Not fully reversible: 0 and 255 both give a space, and a space goes back to 32.
char32_t cp437_to_unicode(std::uint8_t code) {
    return code_page_glyph(kDefaultCodePage, code);
}

int unicode_to_cp437(char32_t code_point) {
    return unicode_to_code_page(kDefaultCodePage, code_point);
}

// `at` must be below `count`, since the lead byte is read unchecked. For E2 98 BA the bits build
// up as 2, 0x98 and then 0x263A. A malformed sequence reports length 1 whatever its lead promised,
// so a caller can step over one byte and try again at the next.
Utf8Character decode_utf8(const std::uint8_t* bytes, std::size_t count, std::size_t at) {
    const std::uint8_t lead = bytes[at];
    if (lead < 0x80) {
        return {1, lead};
    }
    std::size_t length = 0;
    long code_point = 0;
    std::uint8_t low = 0x80;   // the allowed range of the second byte shuts out
    std::uint8_t high = 0xBF;  // overlong forms, surrogates and U+110000 up
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        // E0 followed by 9F BF would spell U+07FF, which fits in two bytes; ED followed by A0
        // would begin the surrogates at U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, -1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // Checked before each read, so E2 as the last byte gives length 0, while E2 followed by 41
        // gives length 1 and -1.
        if (at + k >= count) {
            return {0, -1};
        }
        const std::uint8_t next = bytes[at + k];
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            return {1, -1};
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {length, code_point};
}

// Each branch takes the shortest form that fits: U+00E9 becomes C3 A9. The code point itself is
// not checked, so surrogates and values above U+10FFFF are for the caller to keep out.
void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

// The table has an entry for each of the 256 byte values, so no code needs a range check.
char cp437_to_ascii(std::uint8_t code) {
    return kAscii[code];
}

}  // namespace format
