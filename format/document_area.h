#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/executable.h"
#include "format/line_check.h"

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

// The program's own reserved document area. `doxpack --cpp` writes the
// source that defines it, with the packed document in block 1; a program
// build compiles that source in, and only such a program may name it. Not
// const, so that it lands in initialised data as one piece and no read of
// it can be folded: doxpack rewrites it in the built executable.
extern DocumentArea g_document_area;

// The whole reserved document area around `block` (at most 30,000 bytes of
// it, in block 1).
std::vector<std::uint8_t> build_area(std::span<const std::uint8_t> block);

// Offsets of every reserved document area in `image`, found by blocks 2 to
// 7 (digit then zeros, 30,000 bytes apart) followed by the STOP block.
std::vector<std::size_t> find_areas(std::span<const std::uint8_t> image);

// The offset of the one reserved document area in an executable's bytes; when
// there is none, or more than one, nothing, and `error` says which.
std::optional<std::size_t> locate_area(std::span<const std::uint8_t> image, std::string& error);

// Where a reader's document lies, found as the program finds its own: every
// reader has its one reserved document area and its extended document
// segment, and the document is the extended one when that one's header
// counts lines, otherwise block 1.
struct ReaderDocument {
    std::size_t area = 0;
    ExtendedPlace extended;
    bool in_extended = false;
};

// The places of a reader's document; nothing, with `error` saying why the
// file is no reader ("this file is not a doxview reader (it has no segment
// for an extended document)"), when locate_area or locate_extended fails.
std::optional<ReaderDocument> locate_document(std::span<const std::uint8_t> image,
                                              std::string& error);

// The lines of the document at `place` in `image`, checked as read_extended
// or read_block (over block 1's 30,000 bytes) checks them.
DocumentLines read_document(std::span<const std::uint8_t> image, const ReaderDocument& place);

}  // namespace format
