#include "pixels/vga.h"

#include <array>
#include <cstddef>

#include "pixels/glyph_table.h"

namespace pixels {

namespace {

// The default VGA DAC values of the text palette, 6 bits per channel
// (0, 0x2A, 0x15, 0x3F) scaled to 8 bits.
constexpr std::array<Rgb, 16> kPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

constexpr std::uint8_t kBlinkBit = 0x80;
constexpr std::uint8_t kFirstLineGraphic = 192;
constexpr std::uint8_t kLastLineGraphic = 223;

void put_pixel(std::uint8_t* at, const Rgb& colour) {
    at[0] = colour.red;
    at[1] = colour.green;
    at[2] = colour.blue;
}

}  // namespace

Rgb palette_colour(int index) {
    return kPalette[static_cast<std::size_t>(index & 0x0F)];
}

const std::uint8_t* glyph_rows(std::uint8_t character) {
    return kGlyphTable[character].data();
}

void render_cell(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase,
                 std::uint8_t* rgb, int stride_bytes) {
    render_cell(character, attribute, phase, rgb, stride_bytes, CellWidth::kEight);
}

void render_cell(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase,
                 std::uint8_t* rgb, int stride_bytes, CellWidth width) {
    const Rgb foreground = palette_colour(attribute & 0x0F);
    const Rgb background = palette_colour((attribute >> 4) & 0x07);
    const bool hidden = (attribute & kBlinkBit) != 0 && phase == BlinkPhase::kOff;
    const bool repeat_last_column = character >= kFirstLineGraphic && character <= kLastLineGraphic;
    const std::uint8_t* rows = glyph_rows(character);
    for (int y = 0; y < kCellHeight; ++y) {
        const unsigned row = hidden ? 0U : rows[y];
        std::uint8_t* line = rgb + static_cast<std::ptrdiff_t>(y) * stride_bytes;
        for (int x = 0; x < kCellWidth; ++x) {
            const bool set = ((row >> (7 - x)) & 1U) != 0;
            put_pixel(line + 3 * x, set ? foreground : background);
        }
        if (width == CellWidth::kNine) {
            const bool set = repeat_last_column && (row & 1U) != 0;
            put_pixel(line + 3 * kCellWidth, set ? foreground : background);
        }
    }
}

void render_screen(const std::uint8_t* cells, BlinkPhase phase, std::uint8_t* rgb) {
    render_screen(cells, phase, rgb, CellWidth::kEight);
}

void render_screen(const std::uint8_t* cells, BlinkPhase phase, std::uint8_t* rgb,
                   CellWidth width) {
    const int cell = cell_pixels(width);
    const int stride = screen_pixels(width) * 3;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const std::ptrdiff_t offset = 2 * (row * kColumns + column);
            std::uint8_t* at = rgb + static_cast<std::ptrdiff_t>(row) * kCellHeight * stride +
                               static_cast<std::ptrdiff_t>(column) * cell * 3;
            render_cell(cells[offset], cells[offset + 1], phase, at, stride, width);
        }
    }
}

}  // namespace pixels
