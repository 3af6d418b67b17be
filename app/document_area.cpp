#include "app/document_area.h"

namespace app {

const std::uint8_t* document_block() {
    const std::uint8_t* block = g_document_area.blocks[0];
    // The empty asm hides where the pointer came from: the compiler cannot
    // prove what the bytes are, so every read goes to the image as it is on
    // disk, even after doxpack has rewritten block 1.
    asm volatile("" : "+r"(block));
    return block;
}

}  // namespace app
