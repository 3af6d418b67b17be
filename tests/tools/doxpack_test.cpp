#include "tools/doxpack/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/document_area.h"
#include "viewer/document.h"

namespace {

using doxpack::Encoding;

std::string printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 127 && c != '\\') {
            out.push_back(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", code);
            out += escape;
        }
    }
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ParseText, AcceptedTextBecomesCodePage437Lines) {
    struct Case {
        std::string input;
        Encoding encoding;
        std::vector<std::string> lines;
    };
    std::string accents;
    for (int i = 0; i < 79; ++i) {
        accents += "\u00E9";
    }
    const std::vector<Case> cases = {
        {"", Encoding::utf8, {}},
        {"one", Encoding::utf8, {"one"}},
        {"one\n", Encoding::utf8, {"one"}},
        {"\n", Encoding::utf8, {""}},
        {"\n\n", Encoding::utf8, {"", ""}},
        {"a\n\nb", Encoding::utf8, {"a", "", "b"}},
        {"dos\r\nends\r\n", Encoding::utf8, {"dos", "ends"}},
        {"mixed\r\nends\nhere", Encoding::utf8, {"mixed", "ends", "here"}},
        {"\tx", Encoding::utf8, {"        x"}},
        {"abc\tx\ty", Encoding::utf8, {"abc     x       y"}},
        {"1234567\t|", Encoding::utf8, {"1234567 |"}},
        {"12345678\t|", Encoding::utf8, {"12345678        |"}},
        {std::string(72, 'a') + "\t", Encoding::utf8, {std::string(72, 'a') + std::string(8, ' ')}},
        {std::string(80, 'x'), Encoding::utf8, {std::string(80, 'x')}},
        {"\u250C\u2500\u2510\u2502\u2514\u2518", Encoding::utf8, {"\xDA\xC4\xBF\xB3\xC0\xD9"}},
        {"\u00C4rger caf\u00E9 \u00BD \u00DF \u2591",
         Encoding::utf8,
         {"\x8Erger caf\x82 \xAB \xE1 \xB0"}},
        {"no\u00A0break",
         Encoding::utf8,
         {"no\xFF"
          "break"}},
        {"\xEF\xBB\xBFmarked", Encoding::utf8, {"marked"}},
        // An accented letter takes one column, whatever its UTF-8 length.
        {accents + "!", Encoding::utf8, {std::string(79, '\x82') + "!"}},
        {"\xC4\xB3 \x80\xFF\r\n", Encoding::cp437, {"\xC4\xB3 \x80\xFF"}},
    };
    for (const Case& c : cases) {
        const auto parsed = doxpack::parse_text(c.input, c.encoding);
        ASSERT_FALSE(parsed.error) << "input: " << printable(c.input) << "\n"
                                   << doxpack::format_error("doc.txt", *parsed.error);
        EXPECT_EQ(parsed.lines, c.lines) << "input: " << printable(c.input);
    }
}

TEST(ParseText, RejectedTextNamesLineAndColumn) {
    struct Case {
        std::string input;
        Encoding encoding;
        std::string message;
    };
    const std::string nul(1, '\0');
    const std::vector<Case> cases = {
        {std::string(81, 'a'), Encoding::utf8, "1:81: line longer than 80 columns"},
        {"ok\n" + std::string(80, 'a') + "\t", Encoding::utf8, "2:81: line longer than 80 columns"},
        {std::string(73, 'a') + "\tb", Encoding::utf8, "1:81: line longer than 80 columns"},
        {"a\x07z", Encoding::utf8, "1:2: control character U+0007; a line cannot hold one"},
        {"a\x7F", Encoding::utf8, "1:2: control character U+007F; a line cannot hold one"},
        {"\x1B[31m", Encoding::utf8, "1:1: control character U+001B; a line cannot hold one"},
        {"next\xC2\x85line", Encoding::utf8,
         "1:5: control character U+0085; a line cannot hold one"},
        {"\t\x01", Encoding::utf8, "1:9: control character U+0001; a line cannot hold one"},
        {"\u00E9\u00E9\x01", Encoding::utf8,
         "1:3: control character U+0001; a line cannot hold one"},
        {"a\nb\nc\x02", Encoding::utf8, "3:2: control character U+0002; a line cannot hold one"},
        {"old mac\rline", Encoding::utf8,
         "1:8: carriage return without a line feed (control character U+000D)"},
        {"ab" + nul + "c", Encoding::utf8, "1:3: NUL byte; a line cannot hold one"},
        {"x\xFF", Encoding::utf8, "1:2: invalid UTF-8 (byte 0xFF)"},
        {"latin1 caf\xE9!", Encoding::utf8, "1:11: invalid UTF-8 (byte 0xE9)"},
        {"cut \xE2\x94", Encoding::utf8, "1:5: invalid UTF-8 (byte 0xE2)"},
        {"\x80", Encoding::utf8, "1:1: invalid UTF-8 (byte 0x80)"},
        {"\xC0\xAF", Encoding::utf8, "1:1: invalid UTF-8 (byte 0xC0)"},
        {"\xE0\x80\xAF", Encoding::utf8, "1:1: invalid UTF-8 (byte 0xE0)"},
        {"\xED\xA0\x80", Encoding::utf8, "1:1: invalid UTF-8 (byte 0xED)"},
        {"\xF4\x90\x80\x80", Encoding::utf8, "1:1: invalid UTF-8 (byte 0xF4)"},
        {"price 5\u20AC", Encoding::utf8, "1:8: character U+20AC (\u20AC) is not in code page 437"},
        {"\U0001F600", Encoding::utf8,
         "1:1: character U+1F600 (\U0001F600) is not in code page 437"},
        {"\u263A", Encoding::utf8,
         "1:1: character U+263A (\u263A) is code page 437 control code 1; a line cannot hold one"},
        {"ab\x1B", Encoding::cp437, "1:3: control byte 0x1B; a line cannot hold one"},
        {"ab\x7F", Encoding::cp437, "1:3: control byte 0x7F; a line cannot hold one"},
        {nul, Encoding::cp437, "1:1: NUL byte; a line cannot hold one"},
    };
    for (const Case& c : cases) {
        const auto parsed = doxpack::parse_text(c.input, c.encoding);
        ASSERT_TRUE(parsed.error) << "input: " << printable(c.input);
        EXPECT_EQ(doxpack::format_error("doc.txt", *parsed.error), "doc.txt:" + c.message)
            << "input: " << printable(c.input);
    }
}

TEST(ParseText, LineCountStopsAtTheSigned16BitLimit) {
    const std::string most(doxpack::kMaxLines, '\n');
    const auto fitting = doxpack::parse_text(most, Encoding::utf8);
    EXPECT_FALSE(fitting.error);
    EXPECT_EQ(fitting.lines.size(), doxpack::kMaxLines);

    for (const std::string& extra : {std::string("\n"), std::string("last")}) {
        const auto parsed = doxpack::parse_text(most + extra, Encoding::utf8);
        ASSERT_TRUE(parsed.error) << "extra line: " << printable(extra);
        EXPECT_EQ(doxpack::format_error("doc.txt", *parsed.error),
                  "doc.txt:32768:1: more than 32767 lines; the line count is a signed 16-bit "
                  "number")
            << "extra line: " << printable(extra);
    }
}

TEST(CheckFits, TheFirstLineThatNoLongerFitsIsNamed) {
    // Lines of 75 characters take 80 bytes each with their NUL and index
    // entry; a short last line makes the block exactly `limit` bytes long.
    for (const std::size_t limit : {format::kAddressableBytes, format::kAreaBlockBytes}) {
        const std::size_t full = (limit - format::kHeaderBytes) / 80;
        std::vector<std::string> lines(full, std::string(75, 'x'));
        lines.push_back(std::string(limit - format::kHeaderBytes - 80 * full - 5, 'y'));
        ASSERT_EQ(format::block_length(lines), limit);
        EXPECT_FALSE(doxpack::check_fits(lines, limit, "the limit")) << "limit " << limit;

        lines.back() += "z";
        const auto error = doxpack::check_fits(lines, limit, "the limit");
        ASSERT_TRUE(error) << "limit " << limit;
        EXPECT_EQ(doxpack::format_error("doc.txt", *error),
                  "doc.txt:" + std::to_string(full + 1) +
                      ":1: the document does not fit: its text and line index need " +
                      std::to_string(limit + 1) +
                      " bytes, more than the limit; it stops fitting at this line")
            << "limit " << limit;
    }
}

TEST(ReadBlock, TextPackedAndReadBackIsTheSameText) {
    // Every character a line may hold, as UTF-8, through the block and back.
    std::string text;
    for (int code = 32; code < 256; ++code) {
        if (code == 127) {
            continue;
        }
        text += doxpack::lines_to_utf8({std::string(1, static_cast<char>(code))});
    }
    text += "\n\u2502 boxed \u2502\n";
    const auto parsed = doxpack::parse_text(text, Encoding::utf8);
    ASSERT_FALSE(parsed.error) << doxpack::format_error("doc.txt", *parsed.error);
    ASSERT_EQ(parsed.lines.size(), 225u);

    const auto block = format::build_block(parsed.lines, format::kAreaBlockBytes);
    const auto read = doxpack::read_block(block);
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.lines, parsed.lines);
    EXPECT_EQ(doxpack::lines_to_utf8(read.lines), text);

    // The viewer sees the same lines as the tool.
    viewer::document_startup(block.data());
    ASSERT_EQ(viewer::g_document.line_count, 225);
    for (std::int16_t i = 0; i < viewer::g_document.line_count; ++i) {
        EXPECT_EQ(viewer::line_text(i), parsed.lines[static_cast<std::size_t>(i)]) << "line " << i;
    }
}

TEST(ReadBlock, DamagedBlocksAreReportedNotOverrun) {
    const auto good = format::build_block({"alpha", "beta"});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    auto far_index = good;
    far_index[0] = 0xF0;
    far_index[1] = 0xFF;
    const std::vector<Case> cases = {
        {"header cut", {6, 0, 0}, "the block is shorter than its 6-byte header"},
        {"index beyond the bytes", far_index, "the index entry of line 0 lies outside the block"},
        // The index sits before the text here; the text has no NUL.
        {"line without its NUL",
         {10, 0, 0, 0, 1, 0, 10, 0, 0, 0, 'a', 'b', 'c'},
         "line 0 runs past the end of the block"},
    };
    for (const Case& c : cases) {
        const auto read = doxpack::read_block(c.bytes);
        ASSERT_TRUE(read.error) << c.what;
        EXPECT_EQ(*read.error, c.error) << c.what;
    }
}

TEST(DocumentArea, FoundByItsLayoutAndOnlyWhenWhole) {
    const auto block = format::build_block({"packed"});
    const auto area = doxpack::build_area(block);
    ASSERT_EQ(area.size(), format::kAreaBytes);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), area.begin()));
    for (std::size_t number = 2; number <= 7; ++number) {
        EXPECT_EQ(area[(number - 1) * 30000], '0' + number) << "block " << number;
    }
    EXPECT_EQ(std::memcmp(&area[210000], "STOP\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);

    const std::vector<std::uint8_t> junk(1000, 0x5A);
    const auto image = [&](const std::vector<std::vector<std::uint8_t>>& parts) {
        std::vector<std::uint8_t> bytes;
        for (const auto& part : parts) {
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        return bytes;
    };
    EXPECT_EQ(doxpack::find_areas(image({junk, area, junk})), std::vector<std::size_t>{1000});
    EXPECT_EQ(doxpack::find_areas(image({area, junk, area})),
              (std::vector<std::size_t>{0, format::kAreaBytes + 1000}));

    struct Damage {
        const char* what;
        std::size_t at;
        std::uint8_t value;
    };
    for (const Damage d :
         {Damage{"digit 5 changed", 4 * 30000, '9'},
          Damage{"stray byte in block 3", 2 * 30000 + 777, 1}, Damage{"STOP misspelt", 210003, 'Q'},
          Damage{"STOP block padding", 210015, ' '}}) {
        auto damaged = area;
        damaged[d.at] = d.value;
        EXPECT_TRUE(doxpack::find_areas(image({junk, damaged, junk})).empty()) << d.what;
    }
    std::vector<std::uint8_t> cut(area.begin(), area.end() - 1);
    EXPECT_TRUE(doxpack::find_areas(cut).empty()) << "area cut short";
}

TEST(DocumentArea, TheProgramCarriesThePackedWalkthrough) {
    const std::uint8_t* start = app::document_block();
    EXPECT_EQ(start, app::g_document_area.blocks[0]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % 16, 0u);

    const std::string text = read_file(DOXVIEW_SOURCE_DIR "/data/walkthrough.txt");
    const auto parsed = doxpack::parse_text(text, Encoding::utf8);
    ASSERT_FALSE(parsed.error) << doxpack::format_error("walkthrough.txt", *parsed.error);
    const auto expected = doxpack::build_area(format::build_block(parsed.lines));
    ASSERT_EQ(sizeof(format::DocumentArea), expected.size());
    EXPECT_EQ(std::memcmp(start, expected.data(), expected.size()), 0);
}

}  // namespace
