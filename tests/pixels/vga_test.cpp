#include "pixels/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "format/cp437.h"
#include "pixels/font/glyph_source.h"
#include "pixels/font/pcf.h"
#include "tools/doxshot/png.h"

namespace {

using pixels::BlinkPhase;
using pixels::CellWidth;
using pixels::kCellHeight;
using pixels::kCellWidth;

// One rendered cell, 3 bytes per pixel, rows packed.
struct Cell {
    explicit Cell(std::uint8_t character, std::uint8_t attribute, BlinkPhase phase,
                  CellWidth width = CellWidth::kEight)
        : columns(pixels::cell_pixels(width)),
          rgb(static_cast<std::size_t>(columns) * kCellHeight * 3) {
        pixels::render_cell(character, attribute, phase, rgb.data(), columns * 3, width);
    }
    std::uint32_t at(int x, int y) const {
        const auto i = static_cast<std::size_t>(y * columns + x) * 3;
        return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
    int columns;
    std::vector<std::uint8_t> rgb;
};

std::uint32_t packed(pixels::Rgb colour) {
    return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

// The VGA's default text palette, written out independently of the renderer.
constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

int set_pixels(const std::uint8_t* rows) {
    int count = 0;
    for (int y = 0; y < kCellHeight; ++y) {
        count += static_cast<int>(std::bitset<8>(rows[y]).count());
    }
    return count;
}

TEST(VgaPalette, EveryAttributeDrawsItsForegroundAndItsLowThreeBackgroundBits) {
    for (int index = 0; index < 16; ++index) {
        EXPECT_EQ(packed(pixels::palette_colour(index)), kVga[index]) << "colour " << index;
    }
    // A full block shows only the foreground, a space only the background;
    // in the "on" phase blinking makes no difference.
    for (int attribute = 0; attribute < 256; ++attribute) {
        SCOPED_TRACE("attribute " + std::to_string(attribute));
        const auto byte = static_cast<std::uint8_t>(attribute);
        const Cell block(219, byte, BlinkPhase::kOn);
        const Cell space(' ', byte, BlinkPhase::kOn);
        // The first wrong pixel ends only this attribute's check.
        const auto expect_pixels = [&] {
            for (int y = 0; y < kCellHeight; ++y) {
                for (int x = 0; x < kCellWidth; ++x) {
                    ASSERT_EQ(block.at(x, y), kVga[attribute & 0x0F]) << "pixel " << x << "," << y;
                    ASSERT_EQ(space.at(x, y), kVga[(attribute >> 4) & 0x07])
                        << "pixel " << x << "," << y;
                }
            }
        };
        expect_pixels();
    }
}

TEST(VgaBlink, TheOffPhaseHidesOnlyBlinkingCharacters) {
    struct Case {
        std::uint8_t attribute;
        BlinkPhase phase;
        bool glyph_shows;
    };
    const Case cases[] = {
        {0x1E, BlinkPhase::kOn, true},   {0x1E, BlinkPhase::kOff, true},
        {0x9E, BlinkPhase::kOn, true},   {0x9E, BlinkPhase::kOff, false},
        {0xF0, BlinkPhase::kOn, true},   {0xF0, BlinkPhase::kOff, false},
        {0x8F, BlinkPhase::kOff, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("attribute " + std::to_string(test.attribute) +
                     (test.phase == BlinkPhase::kOn ? " on" : " off"));
        const Cell block(219, test.attribute, test.phase);
        const std::uint32_t expected =
            test.glyph_shows ? kVga[test.attribute & 0x0F] : kVga[(test.attribute >> 4) & 0x07];
        EXPECT_EQ(block.at(0, 0), expected);
        EXPECT_EQ(block.at(7, 15), expected);
    }
}

// The table the renderer draws from is the font file's, glyph for glyph,
// through the code page 437 mapping; and the shapes are what a text screen
// needs: blocks and shades fill the cell, box lines reach its edges.
TEST(VgaGlyphs, RowsComeFromTheFontAndLineGraphicsJoinAtTheCellEdges) {
    std::string error;
    const auto bytes = pixels::font::read_font_file(DOXVIEW_FONT, error);
    ASSERT_EQ(error, "");
    const pixels::font::Font font = pixels::font::decode_pcf(bytes, error);
    ASSERT_EQ(error, "");
    for (int code = 0; code < 256; ++code) {
        const auto character = static_cast<std::uint8_t>(code);
        const auto glyph = font.glyphs.find(format::cp437_to_unicode(character));
        EXPECT_NE(glyph, font.glyphs.end()) << "character " << code;
        if (glyph == font.glyphs.end()) {
            continue;
        }
        const std::uint8_t* rows = pixels::glyph_rows(character);
        for (int y = 0; y < kCellHeight; ++y) {
            EXPECT_EQ(rows[y], glyph->second[static_cast<std::size_t>(y)])
                << "character " << code << " row " << y;
        }
    }

    struct Shape {
        std::uint8_t character;
        int set;                        // pixels set of 128, or -1 when not counted
        bool top, bottom, left, right;  // a stroke reaches that edge
    };
    const Shape shapes[] = {
        {219, 128, true, true, true, true},    // full block
        {' ', 0, false, false, false, false},  // space
        {0, 0, false, false, false, false},    // NUL shows blank
        {255, 0, false, false, false, false},  // so does 255
        {177, 64, true, true, true, true},     // medium shade: half set
        {218, -1, false, true, false, true},   // top-left corner
        {191, -1, false, true, true, false},   // top-right corner
        {192, -1, true, false, false, true},   // bottom-left corner
        {217, -1, true, false, true, false},   // bottom-right corner
        {201, -1, false, true, false, true},   // double top-left corner
        {188, -1, true, false, true, false},   // double bottom-right corner
        {196, -1, false, false, true, true},   // horizontal line
        {179, -1, true, true, false, false},   // vertical line
        {197, -1, true, true, true, true},     // cross
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE("character " + std::to_string(shape.character));
        const std::uint8_t* rows = pixels::glyph_rows(shape.character);
        if (shape.set >= 0) {
            EXPECT_EQ(set_pixels(rows), shape.set);
        }
        std::uint8_t left = 0;
        std::uint8_t right = 0;
        for (int y = 0; y < kCellHeight; ++y) {
            left |= rows[y] & 0x80;
            right |= rows[y] & 0x01;
        }
        EXPECT_EQ(rows[0] != 0, shape.top);
        EXPECT_EQ(rows[kCellHeight - 1] != 0, shape.bottom);
        EXPECT_EQ(left != 0, shape.left);
        EXPECT_EQ(right != 0, shape.right);
    }
    // A corner's two strokes meet: the row of the horizontal stroke also
    // holds the vertical one, and the vertical one runs on to the bottom.
    const std::uint8_t* corner = pixels::glyph_rows(218);
    int stroke_row = -1;
    for (int y = 0; y < kCellHeight; ++y) {
        if ((corner[y] & 0x01) != 0 && stroke_row < 0) {
            stroke_row = y;
        }
    }
    ASSERT_GE(stroke_row, 0);
    const std::uint8_t vertical = corner[kCellHeight - 1];
    for (int y = stroke_row; y < kCellHeight; ++y) {
        EXPECT_EQ(corner[y] & vertical, vertical) << "row " << y;
    }
}

TEST(VgaGlyphs, AGlyphTheFontLacksIsNamed) {
    pixels::font::Font font;
    for (int code = 0; code < 256; ++code) {
        font.glyphs[format::cp437_to_unicode(static_cast<std::uint8_t>(code))] = {};
    }
    font.glyphs.erase(0x2665);  // the heart, character 3
    font.glyphs.erase(0x2593);  // dark shade, character 178
    std::string error;
    pixels::font::code_page_glyphs(font, error);
    EXPECT_EQ(error,
              "code page 437 character 3 (U+2665) has no glyph in the font\n"
              "code page 437 character 178 (U+2593) has no glyph in the font");
}

TEST(VgaNinePixelCells, OnlyLineGraphicsRepeatTheirLastColumn) {
    struct Case {
        std::uint8_t character;
        bool ninth_matches_eighth;
    };
    // Characters 192-223 carry their 8th column on; the rest, including the
    // vertical bar and shades just below the range, get background there.
    const Case cases[] = {{192, true},  {196, true},  {219, true},  {223, true},
                          {191, false}, {178, false}, {224, false}, {'A', false}};
    for (const Case& test : cases) {
        SCOPED_TRACE("character " + std::to_string(test.character));
        const Cell cell(test.character, 0x1F, BlinkPhase::kOn, CellWidth::kNine);
        for (int y = 0; y < kCellHeight; ++y) {
            const std::uint32_t expected = test.ninth_matches_eighth ? cell.at(7, y) : kVga[1];
            EXPECT_EQ(cell.at(8, y), expected) << "row " << y;
        }
    }
}

TEST(VgaScreen, CellsLandInTheirPlaceRowByRow) {
    std::vector<std::uint8_t> cells(pixels::kScreenBytes, 0);
    // A full block in white at column 80 of row 1 and column 1 of row 25,
    // all else blank on blue.
    for (int i = 0; i < pixels::kScreenBytes; i += 2) {
        cells[static_cast<std::size_t>(i) + 1] = 0x10;
    }
    const std::size_t last_of_first = 2 * 79;
    const std::size_t first_of_last = 2 * (24 * 80);
    cells[last_of_first] = 219;
    cells[last_of_first + 1] = 0x1F;
    cells[first_of_last] = 219;
    cells[first_of_last + 1] = 0x1F;
    for (const CellWidth width : {CellWidth::kEight, CellWidth::kNine}) {
        const int screen_width = pixels::screen_pixels(width);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(screen_width) * pixels::kHeight * 3);
        pixels::render_screen(cells.data(), BlinkPhase::kOn, rgb.data(), width);
        const auto pixel = [&](int x, int y) {
            const auto i = static_cast<std::size_t>(y * screen_width + x) * 3;
            return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
        };
        EXPECT_EQ(pixel(screen_width - 1, 0), kVga[15]);
        EXPECT_EQ(pixel(screen_width - pixels::cell_pixels(width) - 1, 0), kVga[1]);
        EXPECT_EQ(pixel(0, pixels::kHeight - 1), kVga[15]);
        EXPECT_EQ(pixel(0, pixels::kHeight - kCellHeight - 1), kVga[1]);
        EXPECT_EQ(pixel(screen_width / 2, pixels::kHeight / 2), kVga[1]);
    }
}

// A whole screen against a picture checked by eye once and kept: every
// character in the attribute of its own number (so every colour pair and the
// blink bit appear), in a grid with a line-graphics frame. Set
// DOXVIEW_UPDATE_GOLDEN=1 to write the picture anew after a deliberate
// change, and look at it before committing it.
TEST(VgaScreen, AFullScreenMatchesItsGoldenPicture) {
    std::vector<std::uint8_t> cells(pixels::kScreenBytes);
    for (int i = 0; i < pixels::kColumns * pixels::kRows; ++i) {
        const auto at = static_cast<std::size_t>(i) * 2;
        cells[at] = ' ';
        cells[at + 1] = 0x07;
    }
    const auto put = [&](int column, int row, std::uint8_t character, std::uint8_t attribute) {
        const auto at = static_cast<std::size_t>((row - 1) * pixels::kColumns + column - 1) * 2;
        cells[at] = character;
        cells[at + 1] = attribute;
    };
    for (int column = 2; column <= 79; ++column) {
        put(column, 1, 205, 0x1F);
        put(column, 20, 196, 0x1F);
    }
    for (int row = 2; row <= 19; ++row) {
        put(1, row, 186, 0x1F);
        put(80, row, 179, 0x1F);
    }
    put(1, 1, 201, 0x1F);
    put(80, 1, 184, 0x1F);
    put(1, 20, 211, 0x1F);
    put(80, 20, 217, 0x1F);
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        put(3 + (code % 16) * 4, 3 + code / 16, byte, byte);
        put(4 + (code % 16) * 4, 3 + code / 16, byte, 0x07);
    }
    for (int shade = 0; shade < 4; ++shade) {
        for (int column = 1; column <= 20; ++column) {
            put((shade * 20) + column, 22, static_cast<std::uint8_t>(176 + shade), 0x4E);
        }
    }
    doxshot::Picture picture{pixels::kWidth, pixels::kHeight, {}};
    picture.rgb.resize(static_cast<std::size_t>(pixels::kWidth) * pixels::kHeight * 3);
    pixels::render_screen(cells.data(), BlinkPhase::kOn, picture.rgb.data());

    const std::string golden =
        std::string(DOXVIEW_SOURCE_DIR) + "/tests/pixels/golden/all-cells.png";
    if (std::getenv("DOXVIEW_UPDATE_GOLDEN") != nullptr) {
        std::string error;
        const std::vector<std::uint8_t> png = doxshot::encode_png(picture, error);
        ASSERT_EQ(error, "");
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    }
    std::string error;
    const doxshot::Picture expected = doxshot::read_png(golden, error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(expected.width, picture.width);
    ASSERT_EQ(expected.height, picture.height);
    int differing = 0;
    int first = -1;
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
        if (picture.rgb[i] != expected.rgb[i] || picture.rgb[i + 1] != expected.rgb[i + 1] ||
            picture.rgb[i + 2] != expected.rgb[i + 2]) {
            first = first < 0 ? static_cast<int>(i / 3) : first;
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "first at x " << first % pixels::kWidth << ", y "
                            << first / pixels::kWidth;
}

}  // namespace

namespace {

// Every code page's table is the font's glyph of the character each byte
// is in that code page, so a picture of an 866 reader draws its Cyrillic
// as XTerm with Terminus does; unassigned bytes are blank.
TEST(VgaGlyphs, EveryCodePageDrawsItsOwnCharacters) {
    std::string error;
    const auto bytes = pixels::font::read_font_file(DOXVIEW_FONT, error);
    ASSERT_EQ(error, "");
    const pixels::font::Font font = pixels::font::decode_pcf(bytes, error);
    ASSERT_EQ(error, "");
    for (const int page : format::kCodePages) {
        for (int code = 1; code < 256; ++code) {
            const auto byte = static_cast<std::uint8_t>(code);
            const std::uint8_t* rows = pixels::glyph_rows(byte, page);
            pixels::font::Rows expected{};
            if (format::code_page_character(page, byte) != 0) {
                const auto glyph = font.glyphs.find(format::code_page_glyph(page, byte));
                ASSERT_NE(glyph, font.glyphs.end()) << "code page " << page << " byte " << code;
                expected = glyph->second;
            }
            for (int y = 0; y < 16; ++y) {
                ASSERT_EQ(rows[y], expected[static_cast<std::size_t>(y)])
                    << "code page " << page << " byte " << code << " row " << y;
            }
        }
    }
    // Я in 866 is not what 437 draws at the same byte.
    EXPECT_NE(std::memcmp(pixels::glyph_rows(0x9F, 866), pixels::glyph_rows(0x9F, 437), 16), 0);
}

}  // namespace
