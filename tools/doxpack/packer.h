#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace doxpack {

// Lays out a document block: header, the lines each with a NUL, the line
// index, and zero bytes up to `block_size` (no padding when 0). The lines are
// code page 437 bytes and are taken as they are.
std::vector<std::uint8_t> build_block(const std::vector<std::string>& lines,
                                      std::size_t block_size = 0);

}  // namespace doxpack
