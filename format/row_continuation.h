#pragma once

#include <cstdint>

namespace format {

// A row of a document that goes on with the line of the row before it: a
// line too long for one row was wrapped there. A document that keeps its
// wraps lists these in order of rows; every other row begins a line of its
// own. Eight bytes as an extended document stores them, little endian:
//   offset 0  u32  the continuing row, from 0
//   offset 4  u8   the spaces the row begins with that the line does not
//                  hold (the wrapped line's indentation, repeated)
//   offset 5  u8   1 when the break took the place of spaces, which one
//                  space stands for when the rows are joined again; 0 when
//                  it cut a word that had no room
//   offset 6  2 zero bytes
struct RowContinuation {
    std::uint32_t row = 0;
    std::uint8_t indent = 0;
    std::uint8_t at_space = 0;
    std::uint8_t reserved[2] = {0, 0};
};
static_assert(sizeof(RowContinuation) == 8);

}  // namespace format
