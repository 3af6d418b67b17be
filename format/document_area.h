#pragma once

#include <cstddef>
#include <cstdint>

namespace format {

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
constexpr std::size_t kAreaBytes = kAreaBlocks * kAreaBlockBytes + kStopBlockBytes;
constexpr char kStopMark[] = "STOP";

struct alignas(16) DocumentArea {
    std::uint8_t blocks[kAreaBlocks][kAreaBlockBytes];
    std::uint8_t stop[kStopBlockBytes];
};

static_assert(sizeof(DocumentArea) == kAreaBytes);

}  // namespace format
