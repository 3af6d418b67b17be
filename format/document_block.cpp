/*
 * Writes and reads the document block: header, text, then an index of line offsets. build_block
 * lays the lines out and block_length gives the unpadded size without building anything.
 * read_block checks the header and the index bounds, then hands the text and a way to look up each
 * line's start to read_checked_lines.
 */
#include "format/document_block.h"

#include "format/line_check.h"
#include "format/numbers.h"

namespace format {

namespace {

// Stores the low byte first, whatever the host's byte order; the four bytes must already exist in
// `out`.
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
        // Taken before the line is appended: "ab" and "c" start at 6 and 9, and the index follows
        // at 11.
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
    // Only ever grows the block: one already longer than `block_size` keeps its full length.
    if (block.size() < block_size) {
        block.resize(block_size, 0);
    }
    return block;
}

std::size_t block_length(const std::vector<std::string>& lines) {
    std::size_t length = kHeaderBytes;
    for (const std::string& line : lines) {
        // Each line costs its bytes, a NUL and a 4-byte entry: "ab" and "c" give 6 + 7 + 6 = 19.
        length += line.size() + 1 + 4;
    }
    return length;
}

namespace {

DocumentLines refusal(std::string message) {
    DocumentLines result;
    result.error = std::move(message);
    return result;
}

}  // namespace

DocumentLines read_block(std::span<const std::uint8_t> block) {
    if (block.size() < kHeaderBytes) {
        return refusal("it is shorter than its 6-byte header");
    }
    // The viewer reads only the low 16 bits of each offset; the packer
    // writes offsets below 65,536, so the high bits are not looked at.
    const std::size_t index = read_low_half(block.data());
    const std::size_t count = read_low_half(block.data() + 4);
    if (count > kMaxBlockLines) {
        return refusal("its header claims " + with_thousands(count) +
                       " lines; a document holds at most 32,767");
    }
    // An index at 11 with 2 lines needs 19 bytes. An empty document passes with its index at 6,
    // right after the header. The sum is taken in std::size_t, so it does not wrap at 65,536.
    if (index < kHeaderBytes || index + 4 * count > block.size()) {
        return refusal("its header claims " + with_thousands(count) +
                       (count == 1 ? " line" : " lines") + " with their index at byte " +
                       with_thousands(index) + ", which does not fit in the " +
                       with_thousands(block.size()) + " bytes of the block");
    }
    // The check above keeps each entry read here inside the block, for lines below `count`.
    return read_checked_lines(block, kHeaderBytes, index, count, [&](std::size_t line) {
        return std::size_t{read_low_half(block.data() + index + 4 * line)};
    });
}

}  // namespace format
