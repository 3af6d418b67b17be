/*
 * Checks the crunched screen format from both ends: the encoder and decoder on images held in
 * memory, the text source that describes a screen, the two screens stored in the program, and the
 * command that joins them. Images are built cell by cell or parsed from a source, encoded in the
 * shortest or the stored form, then decoded and compared whole, so unwritten cells count too. One
 * list of hand-worked images serves both forms. The source tests start from one small valid source
 * and spoil single lines of it, which is why its line numbers are fixed. The command tests run in
 * this process, with string streams in place of the standard ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/screens_area.h"
#include "format/crunch_encoder.h"
#include "tests/support/fixture.h"
#include "tools/doxcrunch/command_line.h"
#include "tools/doxcrunch/screen_source.h"

namespace {

using format::Cell;
using format::ImageForm;
using format::ScreenImage;
using Bytes = std::vector<std::uint8_t>;

// The image as rows of "column:character/attribute" for the written cells.
std::string describe(const ScreenImage& image) {
    // Used in failure traces. A white H on blue in the top left corner reads "r1c1:72/1F ": the
    // character in decimal, the attribute in hex.
    std::string out;
    for (int row = 1; row <= format::kRows; ++row) {
        for (int column = 1; column <= format::kColumns; ++column) {
            const Cell& cell = image.at(column, row);
            if (cell.written) {
                // The longest entry, "r25c80:255/FF ", takes 14 characters and its NUL, so 32
                // bytes are enough.
                char text[32];
                std::snprintf(text, sizeof text, "r%dc%d:%u/%02X ", row, column, cell.character,
                              cell.attribute);
                out += text;
            }
        }
    }
    return out.empty() ? "(nothing written)" : out;
}

// Takes one cell for each byte, so the text must be in code page bytes and not UTF-8. It stays in
// its row: the caller keeps the text within column 80.
void write_text(ScreenImage& image, int column, int row, const std::string& text,
                std::uint8_t attribute) {
    for (char c : text) {
        image.at(column++, row) = Cell{true, static_cast<std::uint8_t>(c), attribute};
    }
}

// Counts cells from 0 through the whole screen, 80 to a row, unlike write_text, whose columns and
// rows start at 1. Cell 80 is therefore column 1 of row 2, and a long fill runs on over row ends.
void fill(ScreenImage& image, int first_cell, int count, std::uint8_t character,
          std::uint8_t attribute) {
    for (int i = first_cell; i < first_cell + count; ++i) {
        image.cells[i] = Cell{true, character, attribute};
    }
}

// Walks the codes of a crunched screen: how many next-row codes it holds.
int next_row_codes(const Bytes& bytes) {
    // Bytes that belong to a run must be stepped over, since they may be 24 themselves: 25 24 is a
    // run of 25 spaces, not a row advance. Code 25 has one byte after it and code 26 has two; the
    // loop's own step passes the code.
    int count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 24) {
            ++count;
        } else if (bytes[i] == 25) {
            i += 1;
        } else if (bytes[i] == 26) {
            i += 2;
        }
    }
    return count;
}

// The third field is the exact code expected of the shortest form; the stored form is checked by
// its rules instead.
struct EncodeCase {
    const char* what;
    ScreenImage image;
    Bytes shortest;
};

// The expected bytes follow from these codes: 0-15 set the foreground, 16-23 the background (16
// plus the colour), 24 goes to the next row, 25 n writes n + 1 spaces, 26 n c writes n + 1 times
// c, and 27 switches blink over. Colours start as 0 on 0, so cells of attribute 0x00 need no
// colour code.
std::vector<EncodeCase> encode_cases() {
    std::vector<EncodeCase> cases;
    cases.push_back({"an image that writes nothing", ScreenImage{}, {}});
    {
        // Attribute 0x1F is foreground 15 and background 1, hence 15 17. Then come the two
        // letters, 25 2 for three spaces, 24 for the next row, and 26 3 196 for four line
        // characters.
        ScreenImage image;
        write_text(image, 1, 1, "Hi   ", 0x1F);
        fill(image, 80, 4, 196, 0x1F);
        cases.push_back({"the two-row example", image, {15, 17, 72, 105, 25, 2, 24, 26, 3, 196}});
    }
    {
        // A run of spaces costs two bytes and any other run three. Two spaces or three x only tie
        // with plain characters and stay plain; three spaces or four x are the first to gain.
        ScreenImage image;
        write_text(image, 1, 1, "  ", 0x00);
        write_text(image, 1, 2, "   ", 0x00);
        write_text(image, 1, 3, "xxx", 0x00);
        write_text(image, 1, 4, "xxxx", 0x00);
        cases.push_back({"runs only where they are shorter",
                         image,
                         {' ', ' ', 24, 25, 2, 24, 'x', 'x', 'x', 24, 26, 3, 'x'}});
    }
    {
        // A plain byte below 32 would be read as a code, so such a character needs a run even when
        // it stands alone: a count byte of 0 means one cell.
        ScreenImage image;
        image.at(1, 1) = Cell{true, 1, 0x00};
        image.at(2, 1) = Cell{true, 0, 0x00};
        cases.push_back({"characters below 32 go in runs", image, {26, 0, 1, 26, 0, 0}});
    }
    {
        // Only the parts that differ are sent: 0x8F needs 15 and blink on, 0x9F only background 1,
        // 0x1C foreground 12 and blink off, 0x00 both colours.
        ScreenImage image;
        write_text(image, 1, 1, "a", 0x8F);
        write_text(image, 2, 1, "b", 0x9F);
        write_text(image, 3, 1, "c", 0x1C);
        write_text(image, 4, 1, "d", 0x00);
        cases.push_back({"colour codes only for the parts that change",
                         image,
                         {15, 27, 'a', 17, 'b', 12, 27, 'c', 0, 16, 'd'}});
    }
    {
        // The position where writing goes on and the start of the row are kept apart. After 80
        // spaces, "ab" lands on row 2 without a code, but the row start is still row 1, so
        // reaching row 3 takes two codes of 24.
        ScreenImage image;
        fill(image, 0, 80, ' ', 0x00);
        write_text(image, 1, 2, "ab", 0x00);
        write_text(image, 1, 3, "c", 0x00);
        cases.push_back({"after a full row writing goes on, and the row start catches up later",
                         image,
                         {25, 79, 'a', 'b', 24, 24, 'c'}});
    }
    {
        // The count byte ends at 255, which is 256 cells, so one cell is left over, and a plain
        // space is shorter than a second run.
        ScreenImage image;
        fill(image, 0, 257, ' ', 0x00);
        cases.push_back({"a run crosses full rows; one cell past 256 is a single space",
                         image,
                         {25, 255, ' '}});
    }
    {
        // 2000 cells are seven runs of 256, which make 1792, and one of 208, whose count byte is
        // 207.
        ScreenImage image;
        fill(image, 0, format::kCells, ' ', 0x00);
        cases.push_back({"a whole screen of spaces",
                         image,
                         {25, 255, 25, 255, 25, 255, 25, 255, 25, 255, 25, 255, 25, 255, 25, 207}});
    }
    {
        ScreenImage image;
        write_text(image, 1, 1, "a", 0x00);
        write_text(image, 1, 4, "b", 0x00);
        cases.push_back(
            {"rows left alone cost a next-row code each", image, {'a', 24, 24, 24, 'b'}});
    }
    return cases;
}

TEST(CrunchEncoder, EmitsTheShortestCode) {
    for (const EncodeCase& example : encode_cases()) {
        SCOPED_TRACE(std::string(example.what) + ": " + describe(example.image));
        const Bytes bytes = format::encode(example.image, ImageForm::kShortest);
        // Compared as decimal text, so a failure prints codes that can be read against the table.
        EXPECT_EQ(testing_support::decimal_bytes(bytes),
                  testing_support::decimal_bytes(example.shortest));
        EXPECT_EQ(format::decode(bytes), example.image);
    }
}

TEST(CrunchEncoder, StoredFormOpensWhiteOnBlackAdvancesEveryRowAndEndsOnZero) {
    for (const EncodeCase& example : encode_cases()) {
        SCOPED_TRACE(std::string(example.what) + ": " + describe(example.image));
        const Bytes bytes = format::encode(example.image, ImageForm::kStored);
        SCOPED_TRACE("stored: " + testing_support::decimal_bytes(bytes));
        EXPECT_GE(bytes.size(), 3u);
        // The checks below index from both ends of the code. A result that is too short skips only
        // its own case, where an ASSERT would end the whole loop.
        if (bytes.size() < 3u) {
            continue;
        }
        EXPECT_EQ(bytes[0], 15);
        EXPECT_EQ(bytes[1], 16);
        // One advance for each of the 25 rows, whatever the image holds: full rows and empty ones
        // get theirs too, and the last row's comes just before the closing 0.
        EXPECT_EQ(next_row_codes(bytes), 25);
        EXPECT_EQ(bytes[bytes.size() - 2], 24);
        EXPECT_EQ(bytes.back(), 0);
        EXPECT_EQ(format::decode(bytes), example.image);
    }
}

// A screen with rows of every length, runs, characters below 32, and
// attribute changes of every kind, blink included.
ScreenImage random_image(std::mt19937& random) {
    ScreenImage image;
    // Both values carry over from cell to cell and from row to row, so repeated cells form runs of
    // many lengths, some of them across row ends.
    std::uint8_t character = ' ';
    std::uint8_t attribute = static_cast<std::uint8_t>(random());
    for (int row = 1; row <= format::kRows; ++row) {
        // One row in five is empty and one in five full; the others have a length from 0 to 80.
        // Cells are written from column 1 without a gap, since the encoder refuses a written cell
        // after an unwritten one.
        const auto shape = static_cast<unsigned>(random() % 5);
        const int length = shape == 0 ? 0 : shape == 1 ? 80 : static_cast<int>(random() % 81);
        for (int column = 1; column <= length; ++column) {
            if (random() % 4 == 0) {
                // Out of ten new characters, about four are spaces, one is below 32 and five may
                // be any byte, so both kinds of run and the plain characters come up often.
                const auto kind = static_cast<unsigned>(random() % 10);
                character = kind < 4   ? ' '
                            : kind < 5 ? static_cast<std::uint8_t>(random() % 32)
                                       : static_cast<std::uint8_t>(random());
            }
            if (random() % 6 == 0) {
                // Flipping a single bit changes the foreground, the background or blink, but no
                // two of them at once.
                attribute ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
            image.at(column, row) = Cell{true, character, attribute};
        }
    }
    return image;
}

TEST(CrunchEncoder, RandomScreensComeBackCellForCell) {
    // A fixed seed gives the same 300 screens on every run, so the round number in a failure is
    // enough to find its screen again.
    std::mt19937 random(4000);
    for (int round = 0; round < 300; ++round) {
        const ScreenImage image = random_image(random);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + describe(image));
        const Bytes shortest = format::encode(image, ImageForm::kShortest);
        const Bytes stored = format::encode(image, ImageForm::kStored);
        ASSERT_EQ(format::decode(shortest), image) << testing_support::decimal_bytes(shortest);
        ASSERT_EQ(format::decode(stored), image) << testing_support::decimal_bytes(stored);
        // The stored form is one valid code for the same screen, so the shortest form may equal
        // its length but not pass it.
        EXPECT_LE(shortest.size(), stored.size());
        EXPECT_EQ(next_row_codes(stored), 25);

        doxcrunch::SourceError error;
        // The same image also goes through the text source and back, which covers characters below
        // 32 and blinking colours in the writer as well as in the parser.
        const auto parsed =
            doxcrunch::parse_source(doxcrunch::write_source(image), "random", error);
        ASSERT_TRUE(parsed.has_value()) << error.text();
        ASSERT_EQ(*parsed, image);
    }
}

TEST(CrunchEncoder, RefusesAWrittenCellAfterAnUnwrittenOne) {
    ScreenImage image;
    write_text(image, 1, 3, "ab", 0x07);
    image.at(5, 3) = Cell{true, 'x', 0x07};
    // Columns 1 and 2 of row 3 are written, 3 and 4 are not, and 5 is. The cell told is column 5,
    // counted from 0: two rows of 80 and four cells.
    EXPECT_EQ(format::first_unreachable_cell(image), 2 * 80 + 4);
    EXPECT_THROW(format::encode(image, ImageForm::kShortest), std::invalid_argument);
}

// A small valid source: "Hello" in white on black at the top left, the rest
// unwritten. Line 1 is characters:, rows on lines 2-26; colours: on line 27,
// rows on 28-52; legend: on 53, its entry on 54.
std::vector<std::string> base_lines() {
    // The entry at index n is line n + 1 of the source. The tests below change lines by index and
    // expect messages by line number, so adding or moving a line here breaks both.
    std::vector<std::string> lines{"characters:"};
    lines.push_back("|Hello" + std::string(75, ' ') + "|");
    for (int row = 2; row <= 25; ++row) {
        lines.push_back("|" + std::string(80, ' ') + "|");
    }
    lines.push_back("colours:");
    // One W stands under each letter of Hello; the dots mark the other 75 cells as unwritten, and
    // so do the rows of dots that follow.
    lines.push_back("|WWWWW" + std::string(75, '.') + "|");
    for (int row = 2; row <= 25; ++row) {
        lines.push_back("|" + std::string(80, '.') + "|");
    }
    lines.push_back("legend:");
    lines.push_back("W = 15 on 0");
    return lines;
}

// Each line gets its line feed, the last one too, so the line numbers in messages match the
// entries of the list.
std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

// As the text of a case: remove its line and every line after it.
constexpr const char* kCut = "(cut)";

// The texts are plain pointers, so the strings they come from must outlive the table; the test
// declares them before it.
struct RejectCase {
    const char* what;
    // Line number (1-based) to replace, or to remove when `text` is null;
    // kCut removes it and the rest.
    int line;
    const char* text;
    const char* message;
};

TEST(CrunchSource, ReadsTheSmallSource) {
    doxcrunch::SourceError error;
    const auto image = doxcrunch::parse_source(join(base_lines()), "t.screen", error);
    ASSERT_TRUE(image.has_value()) << error.text();
    ScreenImage expected;
    write_text(expected, 1, 1, "Hello", 0x0F);
    EXPECT_EQ(*image, expected);
}

TEST(CrunchSource, RejectsFaultsWithTheirPlace) {
    const std::string blank_row = "|" + std::string(80, ' ') + "|";
    // Five letters and 76 spaces make 81 cells. The opening bar is column 1, so the first cell too
    // many is at column 82.
    const std::string cells81 = "|Hello" + std::string(76, ' ') + "|";
    // Blanks at the end of a line do not count: the missing bar is told at column 7, right after
    // the o, and not at column 82.
    const std::string no_bar = "|Hello" + std::string(75, ' ');
    const std::string euro = "|Hel\u20ac" + std::string(76, ' ') + "|";
    const std::string tab = "|Hel\t" + std::string(76, ' ') + "|";
    const std::string escape = "|Hel\x1b" + std::string(76, ' ') + "|";
    const std::string c1 = "|Hel\xc2\x9b" + std::string(76, ' ') + "|";
    const std::string override_colour = "|WWWW\u202e" + std::string(75, '.') + "|";
    // 0xC3 opens a two-byte character, and a bracket cannot be its second byte.
    const std::string bad_utf8 = "|Hel\xC3(" + std::string(75, ' ') + "|";
    const std::string stray = "|Hellox" + std::string(74, ' ') + "|";
    // Not a fault: this row goes into the valid source after the table.
    const std::string glyphs = "|Hel\u2588\u2592" + std::string(75, ' ') + "|";
    const std::string gap = "|WWWWW.W" + std::string(73, '.') + "|";
    const std::string unknown = "|WWWQW" + std::string(75, '.') + "|";
    const std::string blank_colour = "|WWWW " + std::string(75, '.') + "|";
    const std::vector<RejectCase> cases = {
        {"a row one cell long", 2, cells81.c_str(),
         "t.screen:2:82: the row holds 81 cells between its bars; a row holds 80"},
        {"a row without its closing bar", 2, no_bar.c_str(),
         "t.screen:2:7: the row does not end with a bar |"},
        {"a glyph code page 437 lacks", 2, euro.c_str(),
         "t.screen:2:5: '\u20ac' (U+20AC) is not a code page 437 character"},
        {"a tab in a row", 2, tab.c_str(),
         "t.screen:2:5: control character U+0009 CHARACTER TABULATION is not a code page 437 "
         "character"},
        // A control character or a direction override never reaches the
        // terminal in a message: it is named.
        {"an escape in a row", 2, escape.c_str(),
         "t.screen:2:5: control character U+001B ESCAPE is not a code page 437 character"},
        {"a C1 control in a row", 2, c1.c_str(),
         "t.screen:2:5: control character U+009B CONTROL SEQUENCE INTRODUCER is not a code page "
         "437 character"},
        {"an override in the colours", 28, override_colour.c_str(),
         "t.screen:28:6: invisible character U+202E RIGHT-TO-LEFT OVERRIDE is not in the "
         "legend"},
        {"a bell as a legend symbol", 54, "\a = 15 on 0",
         "t.screen:54:1: control character U+0007 BELL cannot be a legend symbol"},
        {"bytes that are not UTF-8", 2, bad_utf8.c_str(),
         "t.screen:2:5: the line is not valid UTF-8 here"},
        {"a character in an unwritten cell", 2, stray.c_str(),
         "t.screen:2:7: 'x' (U+0078) lies in a cell marked unwritten (.) in the colours at "
         "line 28"},
        {"a written cell after an unwritten one", 28, gap.c_str(),
         "t.screen:28:8: a written cell after the unwritten cell of column 6; unwritten cells "
         "can only end a row, since the crunched format cannot skip a cell"},
        {"a colour symbol with no legend entry", 28, unknown.c_str(),
         "t.screen:28:5: 'Q' (U+0051) is not in the legend"},
        {"a space in the colours", 28, blank_colour.c_str(),
         "t.screen:28:6: ' ' (U+0020) is not in the legend"},
        {"24 character rows", 26, nullptr,
         "t.screen:26:1: characters: holds 24 rows from line 1; a screen has 25"},
        {"a 26th row", 27, blank_row.c_str(), "t.screen:27:1: a 26th row; a screen has 25"},
        {"no legend", 53, kCut, "t.screen:53:1: the source has no legend: section"},
        {"a second section of one kind", 53,
         "characters:", "t.screen:53:1: a second characters: section"},
        {"a row in the legend", 54, "|W|",
         "t.screen:54:1: a row outside the characters: and "
         "colours: sections"},
        {"text outside every section", 1, "charcters:",
         "t.screen:1:1: expected a row between bars, a section name (characters:, colours:, "
         "legend:) or a comment"},
        {"a background beyond 7", 54, "W = 15 on 9", "t.screen:54:11: background 9 is not in 0-7"},
        {"a foreground beyond 15", 54, "W = 16 on 0",
         "t.screen:54:5: foreground 16 is not in 0-15"},
        {"a colour by name", 54, "W = white on 0",
         "t.screen:54:5: expected the foreground 0-15; a legend line reads SYMBOL = FOREGROUND "
         "on BACKGROUND"},
        {"no word on", 54, "W = 15 0",
         "t.screen:54:8: expected the word on; a legend line reads SYMBOL = FOREGROUND on "
         "BACKGROUND"},
        {"no equals sign", 54, "W 15 on 0",
         "t.screen:54:3: expected = after the symbol; a legend line reads SYMBOL = FOREGROUND "
         "on BACKGROUND"},
        {"something after the colours", 54, "W = 15 on 0 bright",
         "t.screen:54:13: expected blink or the end of the line"},
        {"the unwritten mark as a symbol", 54, ". = 15 on 0",
         "t.screen:54:1: '.' (U+002E) cannot be a legend symbol"},
    };
    for (const RejectCase& example : cases) {
        std::vector<std::string> lines = base_lines();
        // Compared by address, not by content: only the kCut constant itself means a cut. The test
        // comes before the one for null, and any other text replaces the line.
        if (example.text == kCut) {
            lines.erase(lines.begin() + (example.line - 1), lines.end());
        } else if (example.text == nullptr) {
            lines.erase(lines.begin() + (example.line - 1));
        } else {
            lines[static_cast<std::size_t>(example.line - 1)] = example.text;
        }
        SCOPED_TRACE(std::string(example.what) + "; line " + std::to_string(example.line) + ": " +
                     (example.text == nullptr ? "(removed)" : example.text));
        // Among every fault told: a legend line taken away also leaves its
        // symbol's cells without an entry.
        doxcrunch::SourceFaults faults;
        EXPECT_FALSE(doxcrunch::parse_source(join(lines), "t.screen", faults).has_value());
        const std::vector<std::string> told = faults.lines();
        EXPECT_NE(std::find(told.begin(), told.end(), example.message), told.end())
            << testing::PrintToString(told);
    }
    // Two legend entries for one symbol, and glyphs in the rows, comments,
    // blink and blank lines that are all fine.
    std::vector<std::string> lines = base_lines();
    lines.push_back("W = 14 on 1 blink");
    doxcrunch::SourceError error;
    EXPECT_FALSE(doxcrunch::parse_source(join(lines), "t.screen", error).has_value());
    EXPECT_EQ(error.text(), "t.screen:55:1: 'W' (U+0057) is already in the legend at line 54");
    lines = base_lines();
    lines[1] = glyphs;
    lines[53] = "W = 14 on 1 blink   # the highlight";
    // The insertions come after the changes by index because they shift the lines below them.
    // Index 27 is the first row of the colours, so the comment stands between the heading and that
    // row.
    lines.insert(lines.begin() + 27, "# row 1 below");
    lines.insert(lines.begin(), "");
    const auto image = doxcrunch::parse_source(join(lines), "t.screen", error);
    ASSERT_TRUE(image.has_value()) << error.text();
    // 0x9E is blink (0x80), background 1 (0x10) and foreground 14 (0x0E). The two glyphs are 219
    // and 177 in code page 437, in columns 4 and 5 after "Hel".
    EXPECT_EQ(image->at(4, 1), (Cell{true, 219, 0x9E}));
    EXPECT_EQ(image->at(5, 1), (Cell{true, 177, 0x9E}));
}

// A short row is padded with written spaces, a cell without a colour
// symbol is light grey on black, and a source of characters alone is all
// light grey on black; . still leaves a cell unwritten.
TEST(CrunchSource, ShortRowsAndMissingColoursAreFilledIn) {
    std::vector<std::string> lines = base_lines();
    lines[2] = "|Hi|";     // row 2: two cells, the rest spaces
    lines[28] = "|WW|";    // their colours; the rest light grey on black
    lines[3] = "|abc|";    // row 3: its colours stay unwritten after column 3
    lines[29] = "|WWW.|";  // (the spaces after a . are unwritten too)
    lines[4] = "||";       // row 4: all spaces, in colours of no symbol
    lines[30] = "||";
    doxcrunch::SourceError error;
    auto image = doxcrunch::parse_source(join(lines), "t.screen", error);
    ASSERT_TRUE(image.has_value()) << error.text();
    ScreenImage expected;
    write_text(expected, 1, 1, "Hello", 0x0F);
    write_text(expected, 1, 2, "Hi", 0x0F);
    // Row 2 shows both rules at once: the cells after "Hi" are padded with spaces, and as the
    // colours row is short too, they take 0x07.
    write_text(expected, 3, 2, std::string(78, ' '), 0x07);
    write_text(expected, 1, 3, "abc", 0x0F);
    write_text(expected, 1, 4, std::string(80, ' '), 0x07);
    EXPECT_EQ(*image, expected);

    // Neither colours: nor legend: is needed here, while the 25 rows still are: one with text and
    // 24 empty ones between bars.
    const std::string characters_only =
        "characters:\n|Hello|\n" + testing_support::repeat("||\n", 24);
    image = doxcrunch::parse_source(characters_only, "t.screen", error);
    ASSERT_TRUE(image.has_value()) << error.text();
    EXPECT_EQ(image->at(1, 1), (Cell{true, 'H', 0x07}));
    EXPECT_EQ(image->at(80, 25), (Cell{true, ' ', 0x07}));
}

// Every faulty row is told with its line and column, not only the first;
// past 50 faults, how many more.
TEST(CrunchSource, EveryFaultyRowIsTold) {
    std::vector<std::string> lines = base_lines();
    lines[3] = "|Hel\u20ac|";  // line 4: no such character
    lines[8] = "|oops";        // line 9: no closing bar
    lines[30] = "|WWQ|";       // line 31: Q has no legend entry
    lines[53] = "W = 15 on 0";
    lines.push_back("V = 16 on 0");  // line 55: foreground out of range
    doxcrunch::SourceFaults faults;
    EXPECT_FALSE(doxcrunch::parse_source(join(lines), "t.screen", faults).has_value());
    // The whole list is compared, so the faults must come in the order of their lines, with none
    // told twice and none added in consequence of another.
    EXPECT_EQ(faults.lines(),
              (std::vector<std::string>{
                  "t.screen:4:5: '\u20ac' (U+20AC) is not a code page 437 character",
                  "t.screen:9:6: the row does not end with a bar |",
                  "t.screen:31:4: 'Q' (U+0051) is not in the legend",
                  "t.screen:55:5: foreground 16 is not in 0-15"}));

    lines = base_lines();
    for (int row = 1; row <= 25; ++row) {
        // Index row is a line of characters and index row + 26 the same row's line of colours, so
        // each round spoils both lines of one screen row.
        lines[static_cast<std::size_t>(row)] = "|\u20ac" + std::string(79, ' ') + "|";
        lines[static_cast<std::size_t>(row) + 26] = "|Q" + std::string(79, '.') + "|";
    }
    lines.insert(lines.end(), 40, "W = 15 on 0");
    // Starts from an empty collection, so that the four faults of the first source cannot enter
    // the count.
    faults = {};
    EXPECT_FALSE(doxcrunch::parse_source(join(lines), "t.screen", faults).has_value());
    const std::vector<std::string> told = faults.lines();
    // 50 faults and the closing line that counts the other 15, so 65 were found.
    ASSERT_EQ(told.size(), 51u);
    EXPECT_EQ(told.back(), "t.screen: 15 more faults");
}

// The two screens the program stores: each source crunches to exactly the
// bytes the program carries, and they bring back the source's screen.
TEST(CrunchStoredScreens, TheProgramCarriesTheCrunchedSources) {
    const struct {
        const char* name;
        const std::uint8_t* bytes;
        std::uint16_t length;
    } images[] = {{"menu", app::menu_image().bytes, app::menu_image().length},
                  {"closing", app::closing_image().bytes, app::closing_image().length}};
    for (const auto& stored_image : images) {
        const std::string path =
            std::string(DOXVIEW_SOURCE_DIR) + "/data/" + stored_image.name + ".screen";
        SCOPED_TRACE(path);
        doxcrunch::SourceError error;
        const auto image = doxcrunch::parse_source(testing_support::read_file(path), path, error);
        // A source that cannot be parsed fails the test but is then passed over, so the other
        // screen is still checked.
        EXPECT_TRUE(image.has_value()) << error.text();
        if (!image) {
            continue;
        }
        const Bytes stored = format::encode(*image, ImageForm::kStored);
        // After a change to a .screen file this fails until the bytes in the program are crunched
        // from it again, in the stored form.
        EXPECT_EQ(stored, Bytes(stored_image.bytes, stored_image.bytes + stored_image.length));
        EXPECT_EQ(format::decode(stored), *image);
        EXPECT_EQ(next_row_codes(stored), 25);
        // A raw screen takes two bytes for each of its 2000 cells, so this asks for less than half
        // of it.
        EXPECT_LT(stored.size(), 4000u / 2) << "against 4000 bytes of a raw screen";
        doxcrunch::SourceError again;
        // Both sides are optionals: a parse that fails gives an empty one, which is unequal to the
        // image and fails here.
        EXPECT_EQ(doxcrunch::parse_source(doxcrunch::write_source(*image), "again", again), image);
    }
    // The menu leaves rows 1-6 alone: six row advances after its colours.
    EXPECT_EQ(
        testing_support::decimal_bytes(Bytes(app::menu_image().bytes, app::menu_image().bytes + 8)),
        "15 16 24 24 24 24 24 24 ");
}

class CrunchCommand : public ::testing::Test {
  protected:
    void SetUp() override { folder = std::filesystem::path(testing_support::scratch_folder()); }

    // Both streams are emptied first, so out and error hold the text of the latest call only; a
    // test that needs an earlier text must copy it. The result is the exit status: in these tests
    // 0 for success, 1 for an input that cannot be read or is faulty, 2 for wrong arguments.
    int run(const std::vector<std::string>& arguments) {
        out.str("");
        error.str("");
        return doxcrunch::run_command(arguments, out, error);
    }

    std::string file(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
    std::ostringstream out;
    std::ostringstream error;
};

TEST_F(CrunchCommand, HelpDescribesTheCommandAndTheSourceFormat) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("Usage: doxcrunch SOURCE"), std::string::npos);
    EXPECT_NE(out.str().find("--decode IMAGE"), std::string::npos);
    // The help must hold the whole description of the source format, word for word.
    EXPECT_NE(out.str().find(doxcrunch::kSourceFormat), std::string::npos);
}

TEST_F(CrunchCommand, CrunchesToBytesAndCppAndDecodesBack) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command reads it.
    std::ofstream(file("hello.screen")) << join(base_lines());
    EXPECT_EQ(run({file("hello.screen")}), 0) << error.str();
    // The shortest form needs one colour code, since the background starts as 0, and nothing after
    // the last written cell. The bytes go out bare, without a line feed.
    EXPECT_EQ(out.str(),
              "\x0f"
              "Hello");

    EXPECT_EQ(run({file("hello.screen"), "--stored", "-o", file("hello.bin")}), 0) << error.str();
    const std::string stored = testing_support::read_file(file("hello.bin"));
    EXPECT_EQ(stored.substr(0, 7), "\x0f\x10Hello");
    // Two colour codes and five letters, then 25 row advances and the closing 0: 33 bytes.
    EXPECT_EQ(stored.size(), 7u + 25u + 1u);

    // The name given is taken apart: app becomes the namespace, kHello the array, and kHelloLength
    // its length. The comment in the output names the source without its folder.
    EXPECT_EQ(run({file("hello.screen"), "--cpp", "app::kHello", "-o", file("hello.cpp")}), 0);
    const std::string cpp = testing_support::read_file(file("hello.cpp"));
    EXPECT_NE(cpp.find("from hello.screen;"), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("namespace app {"), std::string::npos) << cpp;
    EXPECT_NE(cpp.find("const std::uint8_t kHello[] = {\n    15, 72, 101, 108, 108, 111,\n};"),
              std::string::npos)
        << cpp;
    EXPECT_NE(cpp.find("const std::uint16_t kHelloLength = 6;"), std::string::npos) << cpp;

    EXPECT_EQ(run({"--decode", file("hello.bin"), "-o", file("back.screen")}), 0) << error.str();
    doxcrunch::SourceError fault;
    ScreenImage expected;
    write_text(expected, 1, 1, "Hello", 0x0F);
    // The images are compared and not the texts, since the source written back need not be laid
    // out like the one it came from.
    EXPECT_EQ(
        doxcrunch::parse_source(testing_support::read_file(file("back.screen")), "back", fault),
        expected)
        << fault.text();
}

// --ansi writes the screen as an ANSI file, from a crunched image or any
// screen file, which doxcrunch crunches back to the same bytes.
TEST_F(CrunchCommand, WritesAnAnsiFileThatCrunchesBack) {
    std::ofstream(file("hello.screen")) << join(base_lines());
    ASSERT_EQ(run({file("hello.screen"), "--stored", "-o", file("hello.bin")}), 0) << error.str();
    // The same screen is given once as a crunched image and once as a source; both must lead to
    // the same ANSI text and back.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--decode", file("hello.bin"), "--ansi"},
          std::vector<std::string>{file("hello.screen"), "--ansi"}}) {
        ASSERT_EQ(run(command), 0) << error.str();
        // Copied because the next run empties out.
        const std::string ansi = out.str();
        // A search backwards from position 0 can match only at the start, so this checks how the
        // text begins.
        EXPECT_EQ(ansi.rfind("\x1b[0m\x1b[1mHello", 0), 0u) << ansi;
        EXPECT_NE(ansi.find("\x1aSAUCE00"), std::string::npos);
        std::ofstream(file("hello.ans"), std::ios::binary) << ansi;
        ASSERT_EQ(run({file("hello.ans"), "--stored"}), 0) << error.str();
        EXPECT_EQ(out.str(), testing_support::read_file(file("hello.bin")));
    }
    // Both options choose the form of the output, so together they are refused as wrong use.
    EXPECT_EQ(run({file("hello.screen"), "--ansi", "--stored"}), 2);
}

TEST_F(CrunchCommand, ReportsBadSourcesAndBadUse) {
    std::vector<std::string> lines = base_lines();
    lines[53] = "W = 15 on 8";
    std::ofstream(file("bad.screen")) << join(lines);
    EXPECT_EQ(run({file("bad.screen"), "-o", file("bad.bin")}), 1);
    EXPECT_EQ(error.str(), file("bad.screen") + ":54:11: background 8 is not in 0-7\n");
    // A refused source leaves no output file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(file("bad.bin")));

    // Three faulty rows are three lines.
    lines = base_lines();
    for (const int line : {3, 10, 20}) {
        lines[static_cast<std::size_t>(line - 1)] = "|\u20ac|";
    }
    std::ofstream(file("three.screen")) << join(lines);
    EXPECT_EQ(run({file("three.screen")}), 1);
    EXPECT_EQ(
        error.str(),
        file("three.screen") + ":3:2: '\u20ac' (U+20AC) is not a code page 437 character\n" +
            file("three.screen") + ":10:2: '\u20ac' (U+20AC) is not a code page 437 character\n" +
            file("three.screen") + ":20:2: '\u20ac' (U+20AC) is not a code page 437 character\n");

    EXPECT_EQ(run({file("missing.screen")}), 1);
    EXPECT_NE(error.str().find("doxcrunch: cannot read " + file("missing.screen")),
              std::string::npos);
    EXPECT_EQ(run({}), 2);
    EXPECT_NE(error.str().find("no input file"), std::string::npos);
    // No file a.screen is made here: status 2 instead of 1 shows that the arguments are judged
    // before the file is read.
    EXPECT_EQ(run({"a.screen", "--frobnicate"}), 2);
    EXPECT_EQ(error.str(), "doxcrunch: unknown option '--frobnicate'\nTry 'doxcrunch --help'.\n");
    EXPECT_EQ(run({"a.screen", "--cpp"}), 2);
    EXPECT_NE(error.str().find("--cpp needs a value"), std::string::npos);
    // The part after the last :: starts with a digit, which a C++ name cannot do.
    EXPECT_EQ(run({"a.screen", "--cpp", "app::2x"}), 2);
    EXPECT_NE(error.str().find("app::2x is not a C++ name"), std::string::npos);
}

// A file name that holds escape sequences is quoted in every message, so
// that nothing of it acts on the terminal the message is read on.
TEST_F(CrunchCommand, FileNamesWithEscapesAreQuoted) {
    std::vector<std::string> lines = base_lines();
    lines[53] = "W = 15 on 8";
    const std::string bad = file("bad\x1b]0;owned\a.screen");
    std::ofstream(bad) << join(lines);
    // The quoting is the shell's $'...' form, with ESC as \033 and BEL as \007. The line and
    // column follow outside the quotes, as after a plain name.
    const std::string shown = "$'" + file("bad") + "\\033]0;owned\\007.screen'";
    EXPECT_EQ(run({bad}), 1);
    EXPECT_EQ(error.str(), shown + ":54:11: background 8 is not in 0-7\n");
    // The message about a file that cannot be read is made on another path than a fault in a
    // source, so its quoting is checked separately.
    EXPECT_EQ(run({file("gone\x1b[2J.screen")}), 1);
    EXPECT_EQ(error.str(), "doxcrunch: cannot read $'" + file("gone") +
                               "\\033[2J.screen': No such file or directory\n");
}

}  // namespace
