/*
 * Draws text-mode cells into a caller-supplied RGB buffer. The screen routine walks the character
 * and attribute pairs, finds each cell's top-left pixel and passes it to the cell routine, which
 * looks up the glyph rows and two colours and writes every pixel of the cell. The overloads
 * without a width use eight-pixel cells and code page 437. No state is kept between calls; the
 * caller must size the buffer for the chosen cell width.
 */
#include "pixels/vga.h"

#include <cstddef>

#include "format/vga_palette.h"
#include "pixels/glyph_table.h"

namespace pixels {

namespace {

constexpr std::uint8_t kFirstLineGraphic = 192;
constexpr std::uint8_t kLastLineGraphic = 223;

void put_pixel(std::uint8_t* at, const Rgb& colour) {
    at[0] = colour.red;
    at[1] = colour.green;
    at[2] = colour.blue;
}

}  // namespace

Rgb palette_colour(int index) {
    const format::VgaColour& colour = format::kVgaPalette[static_cast<std::size_t>(index & 0x0F)];
    return {colour.red, colour.green, colour.blue};
}

const std::uint8_t* glyph_rows(std::uint8_t character, int code_page) {
    // A page holds one table, its reader's; what is asked of a table it
    // lacks is drawn from the first.
    std::size_t table = 0;
    // The scan runs to the end, so the last match would win if a code page were listed twice.
    for (std::size_t at = 0; at < kGlyphTableCount; ++at) {
        if (kGlyphCodePages[at] == code_page) {
            table = at;
        }
    }
    // Read through a pointer the optimiser cannot see through: doxpack
    // writes another code page's glyphs over the page's table.
    const std::uint8_t* area = kGlyphArea;
    asm volatile("" : "+r"(area));
    // Each character takes 16 bytes, so character 65 starts 1040 bytes into its table.
    return area + format::kGlyphHeaderBytes + table * format::kGlyphTableBytes +
           std::size_t{character} * 16;
}

void render_cell(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase,
                 std::uint8_t* rgb, int stride_bytes) {
    render_cell(character, attribute, phase, rgb, stride_bytes, CellWidth::kEight);
}

void render_cell(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase,
                 std::uint8_t* rgb, int stride_bytes, CellWidth width, int code_page) {
    const Rgb foreground = palette_colour(attribute & 0x0F);
    // The mask drops the blink bit: 0x9F gives background 1 and foreground 15, just as 0x1F does.
    const Rgb background = palette_colour((attribute >> 4) & 0x07);
    const bool hidden = (attribute & kBlinkBit) != 0 && phase == BlinkPhase::kOff;
    const bool repeat_last_column = character >= kFirstLineGraphic && character <= kLastLineGraphic;
    const std::uint8_t* rows = glyph_rows(character, code_page);
    for (int y = 0; y < kCellHeight; ++y) {
        // A zero row turns every pixel to background, the ninth column included.
        const unsigned row = hidden ? 0U : rows[y];
        std::uint8_t* line = rgb + static_cast<std::ptrdiff_t>(y) * stride_bytes;
        for (int x = 0; x < kCellWidth; ++x) {
            const bool set = ((row >> (7 - x)) & 1U) != 0;
            put_pixel(line + 3 * x, set ? foreground : background);
        }
        if (width == CellWidth::kNine) {
            // Bit 0 is the eighth column: a 0xFF row of character 196 fills all nine pixels, while
            // character 65 gets background here.
            const bool set = repeat_last_column && (row & 1U) != 0;
            put_pixel(line + 3 * kCellWidth, set ? foreground : background);
        }
    }
}

void render_screen(const std::uint8_t* cells, BlinkPhase phase, std::uint8_t* rgb) {
    render_screen(cells, phase, rgb, CellWidth::kEight);
}

void render_screen(const std::uint8_t* cells, BlinkPhase phase, std::uint8_t* rgb, CellWidth width,
                   int code_page) {
    const int cell = cell_pixels(width);
    const int stride = screen_pixels(width) * 3;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const std::ptrdiff_t offset = 2 * (row * kColumns + column);
            // With eight-pixel cells the stride is 1920, so row 1, column 2 starts at byte 30720 +
            // 48 = 30768.
            std::uint8_t* at = rgb + static_cast<std::ptrdiff_t>(row) * kCellHeight * stride +
                               static_cast<std::ptrdiff_t>(column) * cell * 3;
            render_cell(cells[offset], cells[offset + 1], phase, at, stride, width, code_page);
        }
    }
}

}  // namespace pixels
