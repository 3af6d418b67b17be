/*
 * Checks the reading and writing of 80 by 25 text screens kept as ANSI art, binary text or XBin.
 * Small builders make the input bytes in memory, so no test needs a file on disk. Tables of
 * DecodeCase go through check_case, which decodes the bytes and compares either the cells drawn or
 * the place and text of the refusal. Further tests cover how the kind of a file is told and which
 * code page a SAUCE font means. The last two send screens through the encoder: random ones must
 * read back unchanged, and characters the format cannot hold must be refused.
 */
#include "format/ansi_art.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using format::ArtKind;
using format::Cell;
using format::ScreenImage;
using Bytes = std::vector<std::uint8_t>;

// Copies by length, not up to a NUL, so a zero attribute byte or a block of zeros in the middle of
// a case reaches the decoder whole.
Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// A SAUCE record (after its byte 26) as an editor writes one.
std::string sauce(std::uint8_t data_type, std::uint8_t file_type, int width, std::uint8_t flags,
                  const std::string& font, int comment_lines = 0) {
    format::Sauce record;
    record.title = "a test";
    record.data_type = data_type;
    record.file_type = file_type;
    // Where rows wrap in an ANSI file. Binary text keeps its width in the file type instead, so
    // those cases pass 0 here.
    record.width = static_cast<std::uint16_t>(width);
    record.lines = 25;
    record.flags = flags;
    record.font = font;
    Bytes bytes = format::sauce_bytes(record);
    // The first byte is the 26 before the record, hence the 1. Offset 104 of a SAUCE record is its
    // count of comment lines, patched in here after the record is made. The comment block itself,
    // "COMNT" and 64 bytes a line, must be put before the record by the case that asks for it.
    bytes[1 + 104] = static_cast<std::uint8_t>(comment_lines);
    return std::string(bytes.begin(), bytes.end());
}

// The defaults describe a full-width screen with blink and no named font, so a case spells out
// just the part it is about: ansi_sauce(40) for the wrap, ansi_sauce(80, 1) for iCE colours.
std::string ansi_sauce(int width = 80, std::uint8_t flags = 0, const std::string& font = "") {
    return sauce(format::sauce_type::kCharacter, format::sauce_type::kAnsiFile, width, flags, font);
}

// One cell the art must leave on the screen.
struct Expected {
    // Columns and rows count from 1, as in an ANSI cursor position.
    int column;
    int row;
    std::uint8_t character;
    // A text mode attribute: the foreground in the low four bits, with 8 as its bright bit, the
    // background in bits 4 to 6, and blink in bit 7. So 0x1E is bright yellow on blue, and 0x84 is
    // red, blinking.
    std::uint8_t attribute;
};

// One input and what must come of it. A case that leaves out the last three arguments expects a
// screen; one that gives a fault text expects a refusal, and its cells and row lengths are then
// not looked at.
struct DecodeCase {
    // `row_lengths`: the number of written cells at the start of each row
    // given, in order from row 1; rows past the list are not checked. For a
    // refusal: its row and column (0 for none) and a piece of its text.
    DecodeCase(const char* what_, std::string bytes_, ArtKind kind_, std::vector<Expected> cells_,
               std::vector<int> row_lengths_ = {}, int fault_row_ = -1, int fault_column_ = -1,
               const char* fault_text_ = nullptr)
        : what(what_),
          bytes(std::move(bytes_)),
          kind(kind_),
          cells(std::move(cells_)),
          row_lengths(std::move(row_lengths_)),
          fault_row(fault_row_),
          fault_column(fault_column_),
          fault_text(fault_text_) {}

    const char* what;
    std::string bytes;
    ArtKind kind;
    std::vector<Expected> cells;
    std::vector<int> row_lengths;
    int fault_row;
    int fault_column;
    // Null means the art must decode, and this alone decides which half of check_case runs. The -1
    // defaults of the row and column are therefore never compared.
    const char* fault_text;
};

// Counts written cells from column 1 up to the first gap, so cells written after a gap do not add
// to the length. The column limit is tested before the cell is read, which keeps a full row from
// asking for column 81.
int written_length(const ScreenImage& image, int row) {
    int length = 0;
    while (length < format::kColumns && image.at(length + 1, row).written) {
        ++length;
    }
    return length;
}

// Runs one row of a table. The ASSERT checks leave just this function, so a case that fails does
// not keep the later ones from running, and the trace names the case in each failure message.
void check_case(const DecodeCase& test) {
    SCOPED_TRACE(test.what);
    const Bytes bytes = bytes_of(test.bytes);
    const format::DecodedArt art = format::decode_art(bytes, test.kind, format::kCodePage437);
    // A refusal must yield no image at all, not a partly drawn one. The message is matched by a
    // piece of it, so its wording may change around that piece.
    if (test.fault_text != nullptr) {
        ASSERT_FALSE(art.image.has_value());
        EXPECT_EQ(art.fault.row, test.fault_row) << art.fault.text();
        EXPECT_EQ(art.fault.column, test.fault_column) << art.fault.text();
        EXPECT_NE(art.fault.message.find(test.fault_text), std::string::npos) << art.fault.text();
        return;
    }
    // Must stop here on failure, since the loops below read through the optional image.
    ASSERT_TRUE(art.image.has_value()) << art.fault.text();
    for (const Expected& cell : test.cells) {
        // A cell that must be blank is listed as a written space: an unwritten cell fails even if
        // it would look the same on the screen.
        const Cell& got = art.image->at(cell.column, cell.row);
        EXPECT_TRUE(got.written) << "column " << cell.column << ", row " << cell.row;
        EXPECT_EQ(got.character, cell.character)
            << "column " << cell.column << ", row " << cell.row;
        EXPECT_EQ(got.attribute, cell.attribute)
            << "column " << cell.column << ", row " << cell.row;
    }
    // The list counts from 0 and screen rows from 1. A 0 in the list is a check too: it says that
    // the row must not begin with a written cell.
    for (std::size_t row = 0; row < test.row_lengths.size(); ++row) {
        EXPECT_EQ(written_length(*art.image, static_cast<int>(row) + 1), test.row_lengths[row])
            << "row " << row + 1;
    }
}

// The cases that must decode. ANSI numbers its colours in another order than the attribute does:
// SGR 31 is red, 4 in the attribute, and SGR 44 is blue, 1. For "1;5;32;41" that gives blink 0x80,
// red background 0x40 and bright green 0x0A, together 0xCA. Inverse swaps the three-bit colours
// but leaves the bright bit in front: bright red on green, 4 with 8 on 2, becomes bright green on
// red, 0x4A.
TEST(AnsiArt, AnsiFileDrawsItsColoursCursorMovesAndGlyphs) {
    // A literal is split after a hex escape when the next character is a hex digit, because the
    // escape would otherwise swallow it. The cursor wraps as soon as column 80 is filled: after 80
    // characters it stands on row 2, so CR LF takes it to row 3 and row 2 stays unwritten. Jumping
    // right in a row fills the skipped cells with spaces, while rows jumped over stay unwritten.
    // The comment block case drops the first byte of its record, because the byte 26 stands before
    // the block there.
    const std::vector<DecodeCase> cases = {
        {"plain text is light grey on black",
         "Hi",
         ArtKind::kAnsi,
         {{1, 1, 'H', 0x07}, {2, 1, 'i', 0x07}},
         {2, 0}},
        {"bold is the bright foreground, on a coloured background",
         "\x1b[1;33;44mX",
         ArtKind::kAnsi,
         {{1, 1, 'X', 0x1E}}},
        {"bold set after the colour still brightens it",
         "\x1b[32;1mX",
         ArtKind::kAnsi,
         {{1, 1, 'X', 0x0A}}},
        {"blink sets bit 7", "\x1b[5;31mX", ArtKind::kAnsi, {{1, 1, 'X', 0x84}}},
        {"SGR 0 and an empty SGR reset every colour",
         "\x1b[1;5;32;41mA\x1b[0mB\x1b[1;36mC\x1b[mD",
         ArtKind::kAnsi,
         {{1, 1, 'A', 0xCA}, {2, 1, 'B', 0x07}, {3, 1, 'C', 0x0B}, {4, 1, 'D', 0x07}}},
        {"22, 25, 39 and 49 undo one part each",
         "\x1b[1;5;31;42mA\x1b[22mB\x1b[25mC\x1b[39mD\x1b[49mE",
         ArtKind::kAnsi,
         {{1, 1, 'A', 0xAC},
          {2, 1, 'B', 0xA4},
          {3, 1, 'C', 0x24},
          {4, 1, 'D', 0x27},
          {5, 1, 'E', 0x07}}},
        {"inverse swaps the colours, the bright bit stays in front",
         "\x1b[1;7;31;42mX",
         ArtKind::kAnsi,
         {{1, 1, 'X', 0x4A}}},
        {"cursor position, the cells before it spaces",
         "\x1b[3;5HX",
         ArtKind::kAnsi,
         {{1, 3, ' ', 0x07}, {4, 3, ' ', 0x07}, {5, 3, 'X', 0x07}},
         {0, 0, 5, 0}},
        {"f is the cursor position too, and a missing number is 1",
         "\x1b[;3fX\x1b[2fY",
         ArtKind::kAnsi,
         {{3, 1, 'X', 0x07}, {1, 2, 'Y', 0x07}}},
        {"forward, down, back and up",
         "A\x1b[2CB\x1b[BC\x1b[4DD\x1b[2AE",
         ArtKind::kAnsi,
         {{1, 1, 'A', 0x07},
          {2, 1, ' ', 0x07},
          {3, 1, 'E', 0x07},
          {4, 1, 'B', 0x07},
          {1, 2, ' ', 0x07},
          {2, 2, 'D', 0x07},
          {5, 2, 'C', 0x07}}},
        {"up stops at row 1, back at column 1, forward at column 80",
         "\x1b[5AA\x1b[9DB\x1b[200CC",
         ArtKind::kAnsi,
         {{1, 1, 'B', 0x07}, {80, 1, 'C', 0x07}}},
        {"save and restore",
         "A\x1b[sB\x1b[3;1HC\x1b[uD",
         ArtKind::kAnsi,
         {{1, 1, 'A', 0x07}, {2, 1, 'D', 0x07}, {1, 3, 'C', 0x07}}},
        {"CR LF, LF alone and CR alone",
         "AB\r\nC\nD\rE",
         ArtKind::kAnsi,
         {{1, 2, 'C', 0x07}, {1, 3, 'E', 0x07}},
         {2, 1, 1}},
        {"a row of 81 characters wraps at column 80",
         repeat("x", 81),
         ArtKind::kAnsi,
         {{80, 1, 'x', 0x07}, {1, 2, 'x', 0x07}},
         {80, 1}},
        {"a line end after a full row leaves a row out",
         repeat("x", 80) + "\r\nY",
         ArtKind::kAnsi,
         {{1, 3, 'Y', 0x07}},
         {80, 0, 1}},
        {"ESC[2J clears what came before and goes home",
         "AB\r\nCD\x1b[2JE",
         ArtKind::kAnsi,
         {{1, 1, 'E', 0x07}},
         {1, 0}},
        {"bytes 1-31 but CR, LF and ESC are glyphs",
         "\x01\x09\x0c\x7f\x1f",
         ArtKind::kAnsi,
         {{1, 1, 1, 0x07}, {2, 1, 9, 0x07}, {3, 1, 12, 0x07}, {4, 1, 127, 0x07}, {5, 1, 31, 0x07}}},
        {"byte 26 ends the art",
         "A\x1a"
         "B",
         ArtKind::kAnsi,
         {{1, 1, 'A', 0x07}},
         {1}},
        {"code page 437 box bytes are themselves",
         "\xc9\xcd\xbb",
         ArtKind::kAnsi,
         {{1, 1, 0xC9, 0x07}, {2, 1, 0xCD, 0x07}, {3, 1, 0xBB, 0x07}}},
        {"a SAUCE record is read, not drawn",
         "A" + ansi_sauce(),
         ArtKind::kAnsi,
         {{1, 1, 'A', 0x07}},
         {1, 0}},
        {"a comment block is read, not drawn",
         "A\x1a"
         "COMNT" +
             repeat("c", 64) +
             sauce(format::sauce_type::kCharacter, format::sauce_type::kAnsiFile, 80, 0, "", 1)
                 .substr(1),
         ArtKind::kAnsi,
         {{1, 1, 'A', 0x07}},
         {1, 0}},
        {"the SAUCE width is where rows wrap",
         repeat("x", 41) + ansi_sauce(40),
         ArtKind::kAnsi,
         {{40, 1, 'x', 0x07}, {1, 2, 'x', 0x07}},
         {40, 1}},
        {"iCE colours without a bright background",
         "\x1b[44mX" + ansi_sauce(80, 1),
         ArtKind::kAnsi,
         {{1, 1, 'X', 0x17}}},
        {"the fonts of code page 437",
         "A" + ansi_sauce(80, 0, "IBM VGA 437"),
         ArtKind::kAnsi,
         {{1, 1, 'A', 0x07}}},
        {"modes and erasing to the line end change no cell",
         "\x1b[?7hA\x1b[K\x1b[?33lB",
         ArtKind::kAnsi,
         {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}},
         {2, 0}},
        {"a line end after the 25th row is no 26th row",
         repeat("X\r\n", 25),
         ArtKind::kAnsi,
         {{1, 25, 'X', 0x07}}},
        {"a cursor move below row 25 that writes nothing",
         repeat("X\r\n", 24) + "X\x1b[3B",
         ArtKind::kAnsi,
         {{1, 25, 'X', 0x07}}},
    };
    for (const DecodeCase& test : cases) {
        check_case(test);
    }
}

// Each refusal names the place of the cursor when the fault is met. After 25 lines the cursor is
// on row 26, and moving 2 forward puts the character at column 3, so the fault is 26, 3. Going
// below row 25 is no fault until something is written there, as the last cases of the test above
// show. A bright background in iCE colours is reported at the cell drawn with it, column 3 after
// "ab", while a bad sequence is reported where it stands. Faults of the SAUCE font concern the
// whole file and have place 0, 0.
TEST(AnsiArt, AnsiFileRefusesWhatAScreenCannotHoldWithRowAndColumn) {
    const std::vector<DecodeCase> cases = {
        {"a 26th row",
         repeat("X\r\n", 25) + "\x1b[2CY",
         ArtKind::kAnsi,
         {},
         {},
         26,
         3,
         "below row 25"},
        {"a cursor position on row 26",
         "\x1b[26;7HY",
         ArtKind::kAnsi,
         {},
         {},
         26,
         7,
         "below row 25"},
        {"a column past 80 by the cursor",
         "\x1b[2;81HY",
         ArtKind::kAnsi,
         {},
         {},
         2,
         81,
         "wider than 80"},
        {"a SAUCE width past 80",
         repeat("x", 90) + ansi_sauce(100),
         ArtKind::kAnsi,
         {},
         {},
         1,
         81,
         "wider than 80"},
        {"a bright background in iCE colours",
         "ab\x1b[5;44mX" + ansi_sauce(80, 1),
         ArtKind::kAnsi,
         {},
         {},
         1,
         3,
         "bright background"},
        {"an SGR outside the subset", "A\x1b[4mB", ArtKind::kAnsi, {}, {}, 1, 2, "SGR 4"},
        {"a 256-colour SGR", "\x1b[38;5;200mB", ArtKind::kAnsi, {}, {}, 1, 1, "SGR 38"},
        {"24-bit colours", "\x1b[1;255;0;0tB", ArtKind::kAnsi, {}, {}, 1, 1, "24-bit"},
        {"an escape sequence outside the subset",
         "\x1b[2S",
         ArtKind::kAnsi,
         {},
         {},
         1,
         1,
         "ESC[2S is not an escape sequence read"},
        {"erasing part of the screen", "\x1b[J", ArtKind::kAnsi, {}, {}, 1, 1, "only ESC[2J"},
        {"ESC without [",
         "A\x1b"
         "B",
         ArtKind::kAnsi,
         {},
         {},
         1,
         2,
         "not followed by ["},
        {"a sequence that does not end", "A\x1b[12", ArtKind::kAnsi, {}, {}, 1, 2, "does not end"},
        {"a SAUCE font of another code page",
         "A" + ansi_sauce(80, 0, "IBM VGA 866"),
         ArtKind::kAnsi,
         {},
         {},
         0,
         0,
         "code page 866; this reader shows code page 437"},
        {"a SAUCE font of another machine",
         "A" + ansi_sauce(80, 0, "Amiga Topaz 1"),
         ArtKind::kAnsi,
         {},
         {},
         0,
         0,
         "no PC code page"},
    };
    for (const DecodeCase& test : cases) {
        check_case(test);
    }
}

// Makes cells, not bytes: 80 of them are one row of 160 bytes. Letters repeat after 26 cells and
// attributes after 128, so a cell read from the wrong place rarely matches; cell 80, the first of
// row 2, is 'C' with attribute 80. Attributes stay below 128, so none has the bright background
// bit. They do take the values 26 and 27, which must not end the art or start an escape here.
std::string binary_cells(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>('A' + i % 26);
        out += static_cast<char>(i % 128);
    }
    return out;
}

// The 11 bytes at the start of an XBin file: the mark with its byte 26, then width and height with
// the low byte first. Of the flags, the cases use 1 for an own palette, 2 for an own font, 4 for
// runs and 8 for bright backgrounds instead of blink. What the flags promise must be appended by
// the caller.
std::string xbin_header(int width, int height, std::uint8_t flags) {
    std::string out = "XBIN\x1a";
    out += static_cast<char>(width & 0xFF);
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(height & 0xFF);
    out += static_cast<char>(height >> 8);
    out += static_cast<char>(16);
    out += static_cast<char>(flags);
    return out;
}

TEST(AnsiArt, BinaryAndXBinFilesAreCellPairs) {
    // Binary text keeps half its width in the file type, so 40 here means 80 columns. The case
    // with 50 is refused as 100 columns wide.
    const std::string binary_sauce = sauce(format::sauce_type::kBinaryText, 40, 0, 0, "IBM VGA");
    // In a run of XBin the top two bits of the first byte give its kind and the low six its length
    // less one. 0x01 is two plain pairs, 0x41 one character with two attributes, 0x81 one
    // attribute with two characters, 0xC1 one pair twice: eight cells in all. The file cut short
    // holds 90 cells of 160, so it ends at row 2, column 11. Too wide and too tall headers come
    // without any cells, which shows that the size is refused before the data is missed.
    const std::vector<DecodeCase> cases = {
        {"binary text: 160 bytes a row",
         binary_cells(2000),
         ArtKind::kBinary,
         {{1, 1, 'A', 0},
          {80, 1, 'A' + 79 % 26, 79},
          {1, 2, 'A' + 80 % 26, 80},
          {80, 25, 'A' + 1999 % 26, 1999 % 128}}},
        {"binary text of one row leaves the others unwritten",
         binary_cells(80),
         ArtKind::kBinary,
         {},
         {80, 0}},
        {"binary text with its SAUCE record and byte 26",
         binary_cells(160) + binary_sauce,
         ArtKind::kBinary,
         {{1, 2, 'A' + 80 % 26, 80}},
         {80, 80, 0}},
        {"binary text of 26 rows",
         binary_cells(2080),
         ArtKind::kBinary,
         {},
         {},
         26,
         1,
         "below row 25"},
        {"binary text in half a cell",
         binary_cells(3) + "A",
         ArtKind::kBinary,
         {},
         {},
         0,
         0,
         "half a cell"},
        {"binary text wider than 80",
         binary_cells(100) + sauce(format::sauce_type::kBinaryText, 50, 0, 0, ""),
         ArtKind::kBinary,
         {},
         {},
         1,
         81,
         "100 columns wide"},
        {"binary text with a bright background in iCE colours",
         std::string("A\x9f") + sauce(format::sauce_type::kBinaryText, 40, 0, 1, ""),
         ArtKind::kBinary,
         {},
         {},
         1,
         1,
         "bright background"},
        {"XBin, uncompressed",
         xbin_header(80, 2, 0) + binary_cells(160),
         ArtKind::kXBin,
         {{1, 2, 'A' + 80 % 26, 80}},
         {80, 80, 0}},
        {"XBin narrower than the screen",
         xbin_header(3, 2, 0) + binary_cells(6),
         ArtKind::kXBin,
         {{1, 2, 'D', 3}},
         {3, 3, 0}},
        {"XBin with the four kinds of run",
         xbin_header(8, 1, 0x04) +
             std::string("\x01"
                         "A\x1f"
                         "B\x1e") +
             std::string("\x41"
                         "C\x01\x02") +
             std::string("\x81\x4f"
                         "DE") +
             std::string("\xc1"
                         "F\x70"),
         ArtKind::kXBin,
         {{1, 1, 'A', 0x1F},
          {2, 1, 'B', 0x1E},
          {3, 1, 'C', 0x01},
          {4, 1, 'C', 0x02},
          {5, 1, 'D', 0x4F},
          {6, 1, 'E', 0x4F},
          {7, 1, 'F', 0x70},
          {8, 1, 'F', 0x70}},
         {8, 0}},
        {"XBin with its own palette",
         xbin_header(80, 1, 0x01) + std::string(48, '\0'),
         ArtKind::kXBin,
         {},
         {},
         0,
         0,
         "its own palette"},
        {"XBin with its own font",
         xbin_header(80, 1, 0x02) + std::string(4096, '\0'),
         ArtKind::kXBin,
         {},
         {},
         0,
         0,
         "its own font"},
        {"XBin wider than 80",
         xbin_header(81, 1, 0),
         ArtKind::kXBin,
         {},
         {},
         1,
         81,
         "81 columns wide"},
        {"XBin of 26 rows", xbin_header(80, 26, 0), ArtKind::kXBin, {}, {}, 26, 1, "26 rows"},
        {"XBin cut short",
         xbin_header(80, 2, 0) + binary_cells(90),
         ArtKind::kXBin,
         {},
         {},
         2,
         11,
         "ends here"},
        {"XBin runs cut short",
         xbin_header(80, 1, 0x04) + std::string("\x05"
                                                "A"),
         ArtKind::kXBin,
         {},
         {},
         1,
         1,
         "ends here"},
        {"XBin with bright backgrounds for blink (iCE colours)",
         xbin_header(1, 1, 0x08) + std::string("A\x9f"),
         ArtKind::kXBin,
         {},
         {},
         1,
         1,
         "bright background"},
        {"no XBin mark",
         "XBIM\x1a" + std::string(10, '\0'),
         ArtKind::kXBin,
         {},
         {},
         0,
         0,
         "not an XBin file"},
    };
    for (const DecodeCase& test : cases) {
        check_case(test);
    }
}

// A mark or a SAUCE record settles the kind whatever the name says: binary text named menu.ans is
// still binary. The name .bin counts just for whole rows, with or without a byte 26 after them. 81
// cells are 162 bytes and fail that; two leading bytes and 79 cells make exactly 160, and must
// still be told from binary text by how they begin. An ESC [ inside a crunched image must not make
// it ANSI art either.
TEST(AnsiArt, KindIsToldByTheBytesBeforeTheName) {
    // Bytes with a NUL inside a literal are given with their length, since a string made from the
    // literal alone would end at that NUL.
    const struct {
        const char* what;
        std::string bytes;
        const char* name;
        ArtKind kind;
    } cases[] = {
        {"the XBin mark", xbin_header(80, 1, 0), "menu.screen", ArtKind::kXBin},
        {"a SAUCE record of binary text",
         binary_cells(4) + sauce(format::sauce_type::kBinaryText, 40, 0, 0, ""), "menu.ans",
         ArtKind::kBinary},
        {"a SAUCE record of an ANSI file", "plain" + ansi_sauce(), "menu", ArtKind::kAnsi},
        {"the name .ANS, for text with no escape", "plain text", "MENU.ANS", ArtKind::kAnsi},
        {"the name .bin, for whole rows of 160 bytes", binary_cells(160), "menu.BIN",
         ArtKind::kBinary},
        {"and a byte 26 after them", binary_cells(80) + "\x1a", "menu.bin", ArtKind::kBinary},
        {"a crunched image named .bin, of no whole rows", binary_cells(81), "menu.bin",
         ArtKind::kNone},
        {"a stored crunched image named .bin", "\x0f\x10" + binary_cells(79), "menu.bin",
         ArtKind::kNone},
        {"the name .xb alone", "XB", "menu.xb", ArtKind::kNone},
        {"an escape sequence in a file of any name", "\xdb\x1b[1;31m\xdb", "menu.screen",
         ArtKind::kAnsi},
        {"a screen source", "characters:\n|abc|\n", "menu.screen", ArtKind::kNone},
        {"a crunched image",
         std::string("\x0f\x10\x18\x18"
                     "Hi\x19\x03\x1b"
                     "a\x00",
                     11),
         "menu.bin.screen", ArtKind::kNone},
        {"a crunched image whose blink toggle comes before [A]bout",
         std::string("\x0f\x10\x18\x1b[A]bout\x1b", 11), "menu.screen", ArtKind::kNone},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "menu.png", ArtKind::kNone},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(format::art_kind(bytes_of(test.bytes), test.name), test.kind) << test.what;
    }
}

// Three kinds of answer: no value when no font is named, a code page for a PC font, and -1 for a
// font that has none, which decoding refuses. A PC font without a code page means 437. The 43 and
// 50 directly after EGA and VGA belong to the font's name and must not be taken for a code page.
TEST(AnsiArt, SauceFontNamesItsCodePage) {
    EXPECT_EQ(format::sauce_font_code_page(""), std::nullopt);
    EXPECT_EQ(format::sauce_font_code_page("IBM VGA"), 437);
    EXPECT_EQ(format::sauce_font_code_page("IBM EGA43"), 437);
    EXPECT_EQ(format::sauce_font_code_page("IBM VGA 437"), 437);
    EXPECT_EQ(format::sauce_font_code_page("IBM VGA50 866"), 866);
    EXPECT_EQ(format::sauce_font_code_page("IBM EGA 850"), 850);
    EXPECT_EQ(format::sauce_font_code_page("Amiga Topaz 2+"), -1);
}

ScreenImage random_image(unsigned seed) {
    // The numbers of mt19937 are fixed by the standard, and they are cut down with % and not with
    // a library distribution, whose results may differ between libraries. A seed named in a
    // failure thus gives the same numbers everywhere.
    std::mt19937 random(seed);
    ScreenImage image;
    for (int row = 1; row <= format::kRows; ++row) {
        // Some rows full, some empty, the rest cut anywhere.
        const int kind = static_cast<int>(random() % 4);
        // A quarter of the rows are full, to meet the wrap at column 80, and a quarter are empty;
        // the others take 0 to 79 cells. Rows are filled from column 1 without a gap, because an
        // ANSI file turns cells skipped before a character into written spaces and such an image
        // would not read back the same.
        const int length = kind == 0 ? 80 : kind == 1 ? 0 : static_cast<int>(random() % 80);
        std::uint8_t attribute = static_cast<std::uint8_t>(random());
        for (int column = 1; column <= length; ++column) {
            // Changes the attribute in about one cell of five, so that runs of one colour and
            // changes within a row both occur.
            if (random() % 5 == 0) {
                attribute = static_cast<std::uint8_t>(random() & 0xFF);
            }
            std::uint8_t character = static_cast<std::uint8_t>(random());
            // LF, CR, the end mark and ESC cannot be drawn by an ANSI file, and encode_ansi
            // refuses a screen that holds one. The last test covers them.
            if (character == 10 || character == 13 || character == 26 || character == 27) {
                character = ' ';
            }
            image.at(column, row) =
                Cell{true, character, static_cast<std::uint8_t>(attribute & 0xFF)};
        }
    }
    return image;
}

// Writes 40 random screens and reads each back, so the encoder and the decoder must agree on
// wraps, empty rows, blink and colours. The record written after the art is then checked by
// itself.
TEST(AnsiArt, AnAnsiFileWrittenFromAScreenReadsBackToIt) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const ScreenImage image = random_image(seed);
        const format::EncodedArt written = format::encode_ansi(image, "menu", 437);
        // No bytes is how the encoder reports a failure; the reason is in its fault.
        ASSERT_FALSE(written.bytes.empty()) << written.fault.text();
        // The name "x" has no ending to go by, so the kind must come from the bytes.
        EXPECT_EQ(format::art_kind(written.bytes, "x"), ArtKind::kAnsi);
        const format::DecodedArt read =
            format::decode_art(written.bytes, ArtKind::kAnsi, format::kCodePage437);
        ASSERT_TRUE(read.image.has_value()) << read.fault.text();
        EXPECT_TRUE(*read.image == image);
        const auto record = format::read_sauce(written.bytes);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->title, "menu");
        EXPECT_EQ(record->width, 80);
        EXPECT_EQ(record->lines, 25);
        EXPECT_EQ(record->font, "IBM VGA");
        EXPECT_EQ(record->data_type, format::sauce_type::kCharacter);
        EXPECT_EQ(record->file_type, format::sauce_type::kAnsiFile);
        // Must be off: the random attributes use bit 7, and with iCE colours the reader would
        // refuse them as bright backgrounds instead of reading blink.
        EXPECT_FALSE(record->ice_colours());
        // The art ends with byte 26, just before the record, and the record
        // counts its bytes.
        EXPECT_EQ(written.bytes[record->data_end - 1], 26);
        // The size leaves out the byte 26 itself. With 100 bytes of art the mark is at index 100,
        // data_end is 101 and the size is 100.
        EXPECT_EQ(record->file_size, record->data_end - 1);
    }
}

// These four bytes act as controls when read back, so the encoder must refuse the whole screen and
// return no bytes, not drop the character or put another in its place.
TEST(AnsiArt, AnAnsiFileCannotCarryTheLineEndsEndMarkOrEscape) {
    for (const std::uint8_t character :
         {std::uint8_t{10}, std::uint8_t{13}, std::uint8_t{26}, std::uint8_t{27}}) {
        ScreenImage image;
        // A plain cell before the bad one and three unwritten rows above it make the expected
        // place 4, 2, which a fault that always named the first cell, or counted just the written
        // rows, would miss.
        image.at(1, 4) = Cell{true, 'a', 0x07};
        image.at(2, 4) = Cell{true, character, 0x07};
        const format::EncodedArt written = format::encode_ansi(image, "menu", 437);
        EXPECT_TRUE(written.bytes.empty());
        EXPECT_EQ(written.fault.row, 4);
        EXPECT_EQ(written.fault.column, 2);
    }
}

}  // namespace
