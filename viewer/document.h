#pragma once

#include <cstdint>

namespace viewer {

// The document block, little-endian:
//   offset 0  u32  index offset (also the end of the text)
//   offset 4  u16  line count N
//   offset 6       the N lines, each its code page 437 bytes and a NUL
//   index offset   N u32 entries, entry i the offset of line i's first byte
//   then zero bytes to the end of the block.
// Readers address the block with 16 bits: only the low halves of the index
// offset and of each entry count, and entry i is found at
// (index offset + 4 * i) mod 65,536.
constexpr std::int16_t kPageLines = 22;

struct DocumentState {
    const std::uint8_t* document = nullptr;  // start of the block
    const std::uint8_t* index = nullptr;     // document + low 16 bits of the index offset
    std::int16_t line_count = 0;
    std::int16_t last_line = -1;
    std::int16_t page_lines = 0;
    std::int16_t top_line = 0;
};

extern DocumentState g_document;

// Fills g_document from the block at `block`; nothing is checked.
void document_startup(const std::uint8_t* block);

// The NUL-terminated text of line `line`, read in place.
const char* line_text(std::int16_t line);

}  // namespace viewer
