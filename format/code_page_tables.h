#pragma once

#include <cstddef>
#include <cstdint>

namespace format::tables {

// One character and the byte that writes it in a code page.
struct CodePageByte {
    char32_t character;
    std::uint8_t byte;
};

// The mark that opens every table, so that doxpack --web finds the one table
// the browser page is built with (437) and writes its reader's own over it.
constexpr std::size_t kTableMarkBytes = 16;
constexpr char kTableMark[] =
    "\x1A"
    "doxview cpage\x1A\x1A";
static_assert(sizeof kTableMark == kTableMarkBytes + 1);

// A code page as the build made it from iconv (format/tables/main.cpp):
// the character of each byte (the PC's control glyphs for 1-31 and 127, 0
// where the code page has none), the lower-case byte a case-blind search
// compares for each byte, which bytes of the upper half are letters (bit
// b % 32 of word b / 32), and every character's byte sorted by character.
// It holds no pointer and no size_t, so its bytes are the same in a native
// program and in the page's WebAssembly, and doxpack copies one into the
// other.
struct CodePageTable {
    char mark[kTableMarkBytes];
    std::int32_t number;
    char iconv_name[8];
    char32_t characters[256];
    std::uint8_t fold[256];
    std::uint32_t letters[8];
    std::uint32_t byte_count;
    CodePageByte bytes[256];
};
static_assert(sizeof(CodePageTable) == 16 + 4 + 8 + 1024 + 256 + 32 + 4 + 256 * 8);

// Every code page a reader can carry in a native build, each table an
// object of its own; the page's program holds one.
extern const CodePageTable* const kCodePageTables[];
extern const std::size_t kCodePageTableCount;

}  // namespace format::tables
