#pragma once

#include <array>
#include <cstdint>

namespace format {

// The text screen's size, defined here alone: every size elsewhere that
// means the screen, a row of it or its cells is derived from these.
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCells = kColumns * kRows;

// One cell of a screen image: the character and attribute it leaves on the
// screen, or, when not written, a cell that keeps what the screen held.
struct Cell {
    bool written = false;
    std::uint8_t character = ' ';
    std::uint8_t attribute = 0;

    bool operator==(const Cell&) const = default;
};

// A whole screen as an image describes it, cell after cell, row by row.
// Unwritten cells hold a space on attribute 0, so that two images that write
// the same cells compare equal.
struct ScreenImage {
    std::array<Cell, kCells> cells{};

    bool operator==(const ScreenImage&) const = default;
    Cell& at(int column, int row) { return cells[(row - 1) * kColumns + (column - 1)]; }
    const Cell& at(int column, int row) const { return cells[(row - 1) * kColumns + (column - 1)]; }
};

}  // namespace format
