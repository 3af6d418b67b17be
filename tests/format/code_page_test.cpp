#include "format/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/screens_area.h"

namespace {

// A few bytes of each code page against what the PC showed there: the
// tables come from iconv, and these catch a table of the wrong code page,
// a shifted row, or an unassigned byte taken for a character.
TEST(CodePage, BytesShowTheirCodePagesCharacters) {
    struct Case {
        int page;
        std::uint8_t code;
        char32_t character;
    };
    const Case cases[] = {
        {437, 0x80, U'Ç'},  {437, 0xE1, U'ß'},  {437, 0xDD, U'▌'},  {437, 0xFF, 0x00A0},
        {737, 0x80, U'Α'},  {737, 0xE0, U'ω'},  {775, 0xE0, U'Ó'},  {775, 0xD0, U'ą'},
        {850, 0xD5, U'ı'},  {858, 0xD5, U'€'},  {852, 0xA5, U'ą'},  {855, 0xE0, U'Я'},
        {857, 0x8D, U'ı'},  {857, 0x98, U'İ'},  {857, 0xD5, 0},     {857, 0xE7, 0},
        {860, 0x84, U'ã'},  {861, 0x8B, U'Ð'},  {863, 0x84, U'Â'},  {865, 0x9B, U'ø'},
        {866, 0xE0, U'р'},  {866, 0x80, U'А'},  {869, 0x80, 0},     {869, 0xE3, U'ι'},
        {1125, 0xF4, U'Є'}, {1125, 0xF6, U'І'}, {1125, 0xF2, U'Ґ'}, {866, 0xFF, 0x00A0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::code_page_character(c.page, c.code), c.character)
            << "code page " << c.page << " byte " << int{c.code};
        if (c.character != 0 && c.character != 0xA0) {
            EXPECT_EQ(format::unicode_to_code_page(c.page, c.character), c.code)
                << "code page " << c.page << " byte " << int{c.code};
        }
    }
}

// The control glyphs are the PC's in every code page, and a line never
// holds them; what a code page leaves unassigned no character reaches, and
// a screen shows it blank.
TEST(CodePage, ControlGlyphsAndUnassignedBytes) {
    for (const int page : format::kCodePages) {
        EXPECT_EQ(format::code_page_glyph(page, 1), U'☺') << page;
        EXPECT_EQ(format::code_page_glyph(page, 127), U'⌂') << page;
        EXPECT_EQ(format::code_page_glyph(page, 0), U' ') << page;
        EXPECT_EQ(format::unicode_to_code_page(page, U'♥'), 3) << page;
        EXPECT_EQ(format::unicode_to_code_page(page, 0x0001), -1) << page;
        EXPECT_FALSE(format::printable_in_code_page(page, U'♥')) << page;
        EXPECT_EQ(format::printable_in_code_page(page, U'A'), 'A') << page;
        for (int code = 128; code < 256; ++code) {
            const char32_t character =
                format::code_page_character(page, static_cast<std::uint8_t>(code));
            if (character == 0) {
                EXPECT_EQ(format::code_page_glyph(page, static_cast<std::uint8_t>(code)), U' ');
            } else {
                // Every assigned byte is the one byte of its character.
                EXPECT_EQ(format::unicode_to_code_page(page, character), code)
                    << "code page " << page << " byte " << code;
            }
        }
    }
    // § and ¶ are control glyphs 21 and 20 and also upper-half bytes of
    // 850: the byte a line can hold wins.
    EXPECT_EQ(format::unicode_to_code_page(850, U'§'), 0xF5);
    EXPECT_EQ(format::unicode_to_code_page(437, U'§'), 21);
    EXPECT_FALSE(format::printable_in_code_page(437, U'§'));
}

TEST(CodePage, CaseFoldsWithinTheCodePage) {
    struct Case {
        int page;
        char32_t upper;
        char32_t folded;  // what the search compares
    };
    const Case cases[] = {
        // 437 keeps the reader's own rule: A-Z only.
        {437, U'A', U'a'},
        {437, U'Ä', U'Ä'},
        {850, U'Ä', U'ä'},
        {850, U'I', U'i'},
        {852, U'Ł', U'ł'},
        {866, U'Я', U'я'},
        {866, U'Ё', U'ё'},
        {855, U'Ж', U'ж'},
        {737, U'Σ', U'σ'},
        {869, U'Ώ', U'ώ'},
        {1125, U'Ґ', U'ґ'},
        // Turkish: I is the capital of dotless ı, İ of i.
        {857, U'I', U'ı'},
        {857, U'İ', U'i'},
        {857, U'i', U'i'},
        {857, U'ı', U'ı'},
        // A letter whose other case the code page lacks stays itself.
        {850, U'ÿ', U'ÿ'},
    };
    for (const Case& c : cases) {
        const int code = format::unicode_to_code_page(c.page, c.upper);
        ASSERT_GE(code, 0) << "code page " << c.page;
        EXPECT_EQ(format::code_page_character(
                      c.page, format::fold_case(c.page, static_cast<std::uint8_t>(code))),
                  c.folded)
            << "code page " << c.page << " character U+" << std::hex << int(c.upper);
    }
    EXPECT_TRUE(format::is_code_page_letter(866, 0xE0));
    EXPECT_FALSE(format::is_code_page_letter(866, 0xB0));  // a shade
    EXPECT_FALSE(format::is_code_page_letter(869, 0x80));  // unassigned
}

TEST(CodePage, NamesTakeAnyOfTheirForms) {
    struct Case {
        std::string name;
        int page;  // 0: refused
    };
    const Case cases[] = {
        {"866", 866},   {"cp866", 866},   {"CP866", 866},      {"IBM866", 866}, {"ibm437", 437},
        {"1125", 1125}, {"cp1125", 1125}, {"864", 0},          {"cp", 0},       {"0866", 0},
        {"866x", 0},    {"", 0},          {"windows-1251", 0}, {"ibm-866", 0},  {"99999999999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::parse_code_page(c.name).value_or(0), c.page) << c.name;
    }
}

// Stand-ins for a terminal without Unicode: 437's shapes wherever the
// character is one 437 has, "?" for what it lacks.
TEST(CodePage, AsciiStandInsGoThroughCodePage437) {
    EXPECT_EQ(format::code_page_to_ascii(866, 0xC4), '-');  // box line
    EXPECT_EQ(format::code_page_to_ascii(866, 0xE0), '?');  // р
    EXPECT_EQ(format::code_page_to_ascii(850, 0x82), 'e');  // é
    EXPECT_EQ(format::code_page_to_ascii(850, 0xFF), ' ');  // no-break space
    EXPECT_EQ(format::code_page_to_ascii(866, 'a'), 'a');
}

// The screens area records the code page at offset 20; 437 is the zeros
// every reader held before, so the stock area does not change.
TEST(CodePage, ScreensAreaRecordsTheCodePage) {
    format::StoredScreens screens;
    screens.farewell = "|14bye";
    const auto stock = format::build_screens_area(screens);
    EXPECT_EQ(stock[format::kCodePageOffset], 0);
    EXPECT_EQ(stock[format::kCodePageOffset + 1], 0);
    EXPECT_EQ(format::read_screens_area(stock).code_page, 437);
    screens.code_page = 1125;
    const auto ukrainian = format::build_screens_area(screens);
    EXPECT_EQ(ukrainian[format::kCodePageOffset], 1125 & 0xFF);
    EXPECT_EQ(ukrainian[format::kCodePageOffset + 1], 1125 >> 8);
    EXPECT_EQ(format::read_screens_area(ukrainian), screens);
    // A number no reader carries reads as 437.
    auto damaged = ukrainian;
    damaged[format::kCodePageOffset] = 0x60;
    damaged[format::kCodePageOffset + 1] = 0x03;  // 864
    EXPECT_EQ(format::read_screens_area(damaged).code_page, 437);
}

}  // namespace

namespace {

// A case-blind search looks for a letter in its two cases: no code page may
// fold three bytes to one.
TEST(CodePage, NoThreeBytesFoldToOne) {
    for (const int page : format::kCodePages) {
        int folded_to[256] = {};
        for (int code = 0; code < 256; ++code) {
            ++folded_to[format::fold_case(page, static_cast<std::uint8_t>(code))];
        }
        for (int code = 0; code < 256; ++code) {
            EXPECT_LE(folded_to[code], 2) << "code page " << page << " byte " << code;
        }
    }
}

}  // namespace
