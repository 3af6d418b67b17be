#pragma once

#include <cstdint>

namespace viewer {

// The document block's layout and 16-bit reading rules are in
// format/document_block.h; this is the viewer's state over one block.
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
