/*
 * Serialises lines into a document block and computes the length they need. The text is appended
 * first while each line's start is noted, because the index offset is known only once the last
 * line is in.
 */
#include "format/document_block.h"

namespace format {

namespace {

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::vector<std::uint8_t> build_block(const std::vector<std::string>& lines,
                                      std::size_t block_size) {
    std::vector<std::uint8_t> block(kHeaderBytes);
    std::vector<std::uint32_t> starts;
    for (const std::string& line : lines) {
        starts.push_back(static_cast<std::uint32_t>(block.size()));
        block.insert(block.end(), line.begin(), line.end());
        block.push_back(0);
    }
    const auto index_at = static_cast<std::uint32_t>(block.size());
    put32(block, 0, index_at);
    block[4] = static_cast<std::uint8_t>(lines.size());
    block[5] = static_cast<std::uint8_t>(lines.size() >> 8);
    block.resize(block.size() + 4 * lines.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        put32(block, index_at + 4 * i, starts[i]);
    }
    // Padding only grows the block: one already longer than `block_size` is returned whole.
    if (block.size() < block_size) {
        block.resize(block_size, 0);
    }
    return block;
}

std::size_t block_length(const std::vector<std::string>& lines) {
    std::size_t length = kHeaderBytes;
    for (const std::string& line : lines) {
        // Counts the line's NUL and its four-byte index entry: "AB" and an empty line give 6 + 7 +
        // 5 = 18.
        length += line.size() + 1 + 4;
    }
    return length;
}

}  // namespace format
