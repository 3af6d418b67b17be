#pragma once

#include <cstdint>

#include "format/screen_image.h"

namespace pixels {

// The PC's VGA text mode as pixels: 80 x 25 cells of 8 x 16 pixels each, in
// the sixteen colours of the text palette.
using format::kColumns;
using format::kRows;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kWidth = kColumns * kCellWidth;  // 640
constexpr int kHeight = kRows * kCellHeight;   // 400
constexpr int kScreenBytes = format::kCells * 2;

// The same mode with the 9-pixel cells of the VGA's 720 x 400 timing.
constexpr int kWideCellWidth = 9;
constexpr int kWideWidth = kColumns * kWideCellWidth;  // 720

// Attribute bit 7 makes a cell blink; the card shows the character for one
// half of the blink period and only the background for the other.
constexpr std::uint8_t kBlinkBit = 0x80;
enum class BlinkPhase { kOn, kOff };

// Eight-pixel cells, or nine with the line-graphics rule: characters 192 to
// 223 repeat their 8th column into the 9th so that horizontal lines join;
// every other character has background there.
enum class CellWidth { kEight, kNine };

struct Rgb {
    std::uint8_t red, green, blue;
};

// Text palette colour 0-15 as the VGA's default DAC draws it (6 brown is
// 0xAA5500, not dark yellow). Indexes outside 0-15 take their low four bits.
Rgb palette_colour(int index);

// The 16 pixel rows of a character of code page `code_page` (437 for one
// the table lacks), top row first; bit 7 of a row is its leftmost pixel.
const std::uint8_t* glyph_rows(std::uint8_t character, int code_page = 437);

// Width in pixels of one cell, and of the whole screen, for a cell width.
constexpr int cell_pixels(CellWidth width) {
    return width == CellWidth::kNine ? kWideCellWidth : kCellWidth;
}
constexpr int screen_pixels(CellWidth width) {
    return cell_pixels(width) * kColumns;
}

// One cell drawn at `rgb` (its top-left pixel, 3 bytes per pixel), its rows
// `stride_bytes` apart. Foreground is attribute bits 0-3, background bits
// 4-6; bit 7 blinks in the given phase.
void render_cell(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase,
                 std::uint8_t* rgb, int stride_bytes);
void render_cell(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase,
                 std::uint8_t* rgb, int stride_bytes, CellWidth width, int code_page = 437);

// The whole screen: `cells` is 4000 bytes, row by row, each cell a character
// then an attribute; `rgb` receives kWidth x kHeight pixels (or kWideWidth
// wide for nine-pixel cells), 3 bytes each, top row first.
void render_screen(const std::uint8_t* cells, BlinkPhase phase, std::uint8_t* rgb);
// The characters are code page `code_page`'s, as the VGA's loaded font
// draws them.
void render_screen(const std::uint8_t* cells, BlinkPhase phase, std::uint8_t* rgb, CellWidth width,
                   int code_page = 437);

}  // namespace pixels
