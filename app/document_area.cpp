#include "app/document_area.h"

namespace app {

namespace {

// Placeholder until the packed document lands: a block with no lines.
alignas(16) std::uint8_t g_placeholder_block[16] = {6, 0, 0, 0, 0, 0};

}  // namespace

const std::uint8_t* document_block() {
    const std::uint8_t* block = g_placeholder_block;
    asm volatile("" : "+r"(block));
    return block;
}

}  // namespace app
