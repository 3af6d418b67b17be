#pragma once

#include <cstddef>
#include <cstdint>

namespace format::tables {

// One character and the byte that writes it in a code page.
struct CodePageByte {
    char32_t character;
    std::uint8_t byte;
};

// A code page as the build made it from iconv (format/tables/main.cpp):
// the character of each byte (the PC's control glyphs for 1-31 and 127, 0
// where the code page has none), the lower-case byte a case-blind search
// compares for each byte, which bytes of the upper half are letters (bit
// b % 32 of word b / 32), and every character's byte sorted by character.
struct CodePageTable {
    int number;
    const char* iconv_name;
    char32_t characters[256];
    std::uint8_t fold[256];
    std::uint32_t letters[8];
    const CodePageByte* bytes;
    std::size_t byte_count;
};

extern const CodePageTable kCodePageTables[];
extern const std::size_t kCodePageTableCount;

}  // namespace format::tables
