#include "pixels/font/pcf.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using pixels::font::Rows;

std::string fixture(const std::string& name) {
    return std::string(DOXVIEW_SOURCE_DIR) + "/tests/pixels/fonts/" + name;
}

// The glyphs of tests/pixels/fonts/cells.bdf as cells: a full-height A, a
// full block, and a 2 x 2 dot whose bitmap is cropped to its ink (3 columns
// in, 3 rows above the baseline of a font 12 up and 4 down). The
// double-width glyph and the one with a 200-pixel advance are not cells.
const std::map<char32_t, Rows> kCells = {
    {0x41,
     {0x00, 0x00, 0x18, 0x24, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x00, 0x00, 0x81, 0x00, 0x00,
      0xFF}},
    {0x42,
     {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF}},
    {0xB7, {0, 0, 0, 0, 0, 0, 0, 0x18, 0x18, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(PcfFont, EveryLayoutBdftopcfWritesGivesTheSameCells) {
    const char* const files[] = {
        "msb-pad1.pcf",
        "lsb-pad4-unit4.pcf",
        "msbbytes-lsbbits-unit4.pcf",
        "lsbbytes-msbbits-unit2.pcf",
        "terminal.pcf",
        "uncompressed-metrics.pcf",
        "msb-pad1.pcf.gz",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::string error;
        const auto bytes = pixels::font::read_font_file(fixture(file), error);
        EXPECT_EQ(error, "");
        if (!error.empty()) {
            continue;
        }
        const pixels::font::Font font = pixels::font::decode_pcf(bytes, error);
        EXPECT_EQ(error, "");
        EXPECT_EQ(font.glyphs, kCells);
    }
}

TEST(PcfFont, DamagedOrUnfitFontsAreRefusedWithAReason) {
    struct Case {
        std::string file;
        std::size_t keep;  // bytes of the file kept, 0 for all
        std::string error;
    };
    const Case cases[] = {
        {"cells.bdf", 0, "not a PCF font (no \\1fcp at the start)"},
        {"fourteen-high.pcf", 0, "font cells are 14 pixels high, not 16"},
        {"msb-pad1.pcf", 3, "not a PCF font (no \\1fcp at the start)"},
        {"msb-pad1.pcf", 40, "PCF font is cut short"},
        {"msb-pad1.pcf", 600, "PCF font is cut short"},
        {"msb-pad1.pcf", 1090, "PCF font is cut short"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.file + " kept to " + std::to_string(test.keep));
        std::string error;
        auto bytes = pixels::font::read_font_file(fixture(test.file), error);
        EXPECT_EQ(error, "");
        if (!error.empty()) {
            continue;
        }
        if (test.keep != 0) {
            bytes.resize(test.keep);
        }
        const pixels::font::Font font = pixels::font::decode_pcf(bytes, error);
        EXPECT_EQ(error, test.error);
        EXPECT_TRUE(font.glyphs.empty());
    }
    std::string error;
    EXPECT_TRUE(pixels::font::read_font_file(fixture("cut-short.pcf.gz"), error).empty());
    EXPECT_EQ(error, fixture("cut-short.pcf.gz") + ": damaged gzip data");
    EXPECT_TRUE(pixels::font::read_font_file(fixture("none.pcf"), error).empty());
    EXPECT_EQ(error, fixture("none.pcf") + ": cannot open");
}

}  // namespace
