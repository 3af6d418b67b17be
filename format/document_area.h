#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The whole reserved document area around `block` (at most 30,000 bytes of
// it, in block 1).
std::vector<std::uint8_t> build_area(std::span<const std::uint8_t> block);

// Offsets of every reserved document area in `image`, found by blocks 2 to
// 7 (digit then zeros, 30,000 bytes apart) followed by the STOP block.
std::vector<std::size_t> find_areas(std::span<const std::uint8_t> image);

// The offset of the one reserved document area in an executable's bytes; when
// there is none, or more than one, nothing, and `error` says which.
std::optional<std::size_t> locate_area(std::span<const std::uint8_t> image, std::string& error);

}  // namespace format
