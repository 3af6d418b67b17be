#include "app/document_area.h"

namespace app {

// AddressSanitizer would put a red zone after the header in its section,
// where doxpack puts the document that the program then reads.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOXVIEW_NOT_INSTRUMENTED __attribute__((no_sanitize("address")))
#endif
#endif
#ifndef DOXVIEW_NOT_INSTRUMENTED
#define DOXVIEW_NOT_INSTRUMENTED
#endif

// `used` keeps the header when nothing seems to read it; the linker script
// of the program keeps its section and puts it last.
__attribute__((section(".doxview_extended"), used))
DOXVIEW_NOT_INSTRUMENTED const format::ExtendedHeader g_extended_document = {
    {'d', 'o', 'x', 'v', 'i', 'e', 'w', ':', 'e', 'x', 't', 'e', 'n', 'd', 'e', 'd'},
    format::kExtendedHeaderBytes,
    0,
    format::kExtendedHeaderBytes,
    0,
};

const std::uint8_t* g_loaded_extended_document = nullptr;
bool (*g_await_document)(viewer::Document& document) = nullptr;

const std::uint8_t* document_block() {
    const std::uint8_t* block = g_document_area.blocks[0];
    // The empty asm hides where the pointer came from: the compiler cannot
    // prove what the bytes are, so every read goes to the image as it is on
    // disk, even after doxpack has rewritten block 1.
    asm volatile("" : "+r"(block));
    return block;
}

const std::uint8_t* extended_document() {
    if (g_loaded_extended_document != nullptr) {
        return g_loaded_extended_document;
    }
    const auto* header = reinterpret_cast<const std::uint8_t*>(&g_extended_document);
    // The header is const and known at compile time: without the asm its
    // line count would read as the 0 it was linked with.
    asm volatile("" : "+r"(header));
    return format::extended_line_count(header) != 0 ? header : nullptr;
}

viewer::Document program_document() {
    if (const std::uint8_t* extended = extended_document()) {
        return viewer::document_extended(extended);
    }
    return viewer::document_startup(document_block());
}

}  // namespace app
