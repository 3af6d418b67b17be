#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/line_check.h"

namespace format {

// The document block, little-endian:
//   offset 0  u32  index offset (also the end of the text)
//   offset 4  u16  line count N
//   offset 6       the N lines, each its bytes (the reader's code page) and a NUL
//   index offset   N u32 entries, entry i the offset of line i's first byte
//   then zero bytes to the end of the block.
// Readers address the block with 16 bits: only the low halves of the index
// offset and of each entry count, and entry i is found at
// (index offset + 4 * i) mod 65,536.
constexpr std::size_t kHeaderBytes = 6;
// The reach of a 16-bit offset: header, text and line index must fit in it.
constexpr std::size_t kAddressableBytes = 65536;
// The most lines a block counts: its line count is read as a signed 16-bit
// number.
constexpr std::size_t kMaxBlockLines = 32767;

// The little-endian 16-bit number at `bytes` (the low half of a u32 field).
inline std::uint16_t read_low_half(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The low 16 bits of the block's index offset.
inline std::uint16_t index_offset(const std::uint8_t* block) {
    return read_low_half(block);
}

// The line count, read as a signed 16-bit number.
inline std::int16_t line_count(const std::uint8_t* block) {
    return static_cast<std::int16_t>(read_low_half(block + 4));
}

// Where the index entry of `line` lies: (index offset + 4 line) mod 65,536.
inline std::uint16_t entry_offset(const std::uint8_t* block, std::int16_t line) {
    return static_cast<std::uint16_t>(index_offset(block) + 4 * static_cast<std::uint16_t>(line));
}

// The offset of the first byte of `line`: the low half of its entry. Nothing
// is checked; the bytes must be there to read.
inline std::uint16_t line_offset(const std::uint8_t* block, std::int16_t line) {
    return read_low_half(block + entry_offset(block, line));
}

// Lays out a document block: header, the lines each with a NUL, the line
// index, and zero bytes up to `block_size` (no padding when 0). The lines are
// bytes of the reader's code page and are taken as they are.
std::vector<std::uint8_t> build_block(const std::vector<std::string>& lines,
                                      std::size_t block_size = 0);

// Bytes from the block's start to the end of its line index.
std::size_t block_length(const std::vector<std::string>& lines);

// The lines of a document block, read the way the viewer reads them (16-bit
// offsets, entry i at (index offset + 4 i) mod 65,536), held to the limits
// the packer keeps: the line index inside `block`, every line starting in
// the text, ending in a NUL before the index, at most 80 characters and no
// control character (format/line_check.h). `block` holds the bytes the
// block may take.
DocumentLines read_block(std::span<const std::uint8_t> block);

}  // namespace format
