#pragma once

#include <cstddef>
#include <cstdint>

namespace app {

// The reserved document area of the program image: block 1 holds the
// document block, zero-filled after its line index; blocks 2 to 7 hold their
// number as an ASCII digit in the first byte and zeros after it; the STOP
// block is "STOP" and twelve zeros. 30,000 is a multiple of 16, so every
// block starts on a 16-byte boundary right after the one before. The layout
// is what lets doxpack find the area in a built executable and put another
// document into block 1.
constexpr std::size_t kAreaBlockBytes = 30000;
constexpr std::size_t kAreaBlocks = 7;
constexpr std::size_t kStopBlockBytes = 16;

struct alignas(16) DocumentArea {
    std::uint8_t blocks[kAreaBlocks][kAreaBlockBytes];
    std::uint8_t stop[kStopBlockBytes];
};

static_assert(sizeof(DocumentArea) == kAreaBlocks * kAreaBlockBytes + kStopBlockBytes);

// Defined in the source doxpack generates at build time. Not const, so it
// lands in initialised data as one piece, and no read of it can be folded.
extern DocumentArea g_document_area;

// The document block at the start of the reserved document area of the
// program image, read through a pointer the optimiser cannot see through, so
// that an area rewritten in the built executable is what the program shows.
const std::uint8_t* document_block();

}  // namespace app
