#include "tools/doxpack/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/document_area.h"
#include "format/document_area.h"
#include "format/executable.h"
#include "format/numbers.h"
#include "tests/support/fixture.h"
#include "viewer/document.h"

namespace {

using doxpack::Encoding;
using doxpack::Punctuation;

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

// Every fault of a parse, one per line, as the tool reports them.
std::string faults(const doxpack::ParsedText& parsed) {
    std::string out;
    for (const doxpack::TextError& error : parsed.errors) {
        out += doxpack::format_error("doc.txt", error) + "\n";
    }
    return out;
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
        EXPECT_TRUE(parsed.ok()) << "input: " << printable(c.input) << "\n" << faults(parsed);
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
        // Punctuation a word processor types is refused with the way out.
        {"well\u2014no", Encoding::utf8,
         "1:5: character U+2014 (\u2014) is not in code page 437; --ascii-punctuation writes it "
         "as -"},
        {"\u201Cyes\u201D", Encoding::utf8,
         "1:1: character U+201C (\u201C) is not in code page 437; --ascii-punctuation writes it "
         "as \""},
        {"wait\u2026", Encoding::utf8,
         "1:5: character U+2026 (\u2026) is not in code page 437; --ascii-punctuation writes it "
         "as ..."},
        // Code page 437 has the bullet only as control code 7.
        {"\u2022 item", Encoding::utf8,
         "1:1: character U+2022 (\u2022) is code page 437 control code 7; a line cannot hold one; "
         "--ascii-punctuation writes it as *"},
        {"ab\x1B", Encoding::cp437, "1:3: control byte 0x1B; a line cannot hold one"},
        {"ab\x7F", Encoding::cp437, "1:3: control byte 0x7F; a line cannot hold one"},
        {nul, Encoding::cp437, "1:1: NUL byte; a line cannot hold one"},
    };
    for (const Case& c : cases) {
        const auto parsed = doxpack::parse_text(c.input, c.encoding);
        EXPECT_EQ(faults(parsed), "doc.txt:" + c.message + "\n") << "input: " << printable(c.input);
    }
}

TEST(ParseText, LineCountStopsAtTheLimit) {
    // The limit the packer uses is far too many lines to build here; the
    // parser stops at whatever limit it is given the same way.
    constexpr std::size_t kLimit = 1000;
    const std::string most(kLimit, '\n');
    const auto fitting = doxpack::parse_text(most, Encoding::utf8, Punctuation::refuse, kLimit);
    EXPECT_TRUE(fitting.ok()) << faults(fitting);
    EXPECT_EQ(fitting.lines.size(), kLimit);

    for (const std::string& extra : {std::string("\n"), std::string("last")}) {
        const auto parsed =
            doxpack::parse_text(most + extra, Encoding::utf8, Punctuation::refuse, kLimit);
        EXPECT_EQ(faults(parsed),
                  "doc.txt:1001:1: more than 1,000 lines; a document holds at most 1,000\n")
            << "extra line: " << printable(extra);
    }
    EXPECT_GE(doxpack::kMaxLines, std::size_t{10'000'000});
}

TEST(ParseText, EveryBadLineIsReportedOnce) {
    // Three bad lines among good ones; the second fault of line 3 is not
    // reported, and the lines after a fault are still read.
    const auto three =
        doxpack::parse_text("good\nbell\x07\nnul" + std::string(1, '\0') + " and bell\x07\ngood\n" +
                                std::string(81, 'x') + "\ngood\n",
                            Encoding::utf8);
    EXPECT_EQ(faults(three),
              "doc.txt:2:5: control character U+0007; a line cannot hold one\n"
              "doc.txt:3:4: NUL byte; a line cannot hold one\n"
              "doc.txt:5:81: line longer than 80 columns\n");
    EXPECT_EQ(three.unreported_errors, 0u);
    EXPECT_EQ(three.lines.size(), 6u);

    // Past 50 faults the rest are only counted.
    std::string many;
    for (int line = 0; line < 60; ++line) {
        many += "tab\t\x01\n";
    }
    const auto sixty = doxpack::parse_text(many, Encoding::utf8);
    ASSERT_EQ(sixty.errors.size(), doxpack::kMaxReportedFaults);
    EXPECT_EQ(doxpack::format_error("doc.txt", sixty.errors.back()),
              "doc.txt:50:9: control character U+0001; a line cannot hold one");
    EXPECT_EQ(sixty.unreported_errors, 10u);
}

TEST(ParseText, AsciiPunctuationReplacesWhatCodePage437Lacks) {
    struct Case {
        std::string input;
        std::string line;  // or the fault, with a line and column
    };
    const std::vector<Case> cases = {
        {"a\u2012b\u2013c\u2014d", "a-b-c-d"},
        {"\u201Cq\u201D \u201Elow\u201C", "\"q\" \"low\""},
        {"\u2018s\u2019 \u201Ax\u2019", "'s' 'x'"},
        {"so\u2026", "so..."},
        {"\u2022 one", "* one"},
        {"1\u20072\u20093\u200A4\u202F5", "1 2 3 4 5"},
        // Code page 437 has these: they stay what they are.
        {"\u00A0\u00B7\u2219", "\xFF\xFA\xF9"},
        // An ellipsis takes three columns.
        {std::string(78, 'x') + "\u2026", "1:81: line longer than 80 columns"},
        {"\u20AC", "1:1: character U+20AC (\u20AC) is not in code page 437"},
    };
    for (const Case& c : cases) {
        const auto parsed =
            doxpack::parse_text(c.input, Encoding::utf8, doxpack::Punctuation::ascii);
        if (parsed.ok()) {
            EXPECT_EQ(parsed.lines, std::vector<std::string>{c.line}) << printable(c.input);
        } else {
            EXPECT_EQ(faults(parsed), "doc.txt:" + c.line + "\n") << printable(c.input);
        }
    }

    // Packed, read back and packed again, the text keeps its ASCII form.
    const std::string typed = "\u201CDon\u2019t\u201D \u2014 wait\u2026\n\u2022\u2009item\n";
    const std::string plain = "\"Don't\" - wait...\n* item\n";
    const auto parsed = doxpack::parse_text(typed, Encoding::utf8, doxpack::Punctuation::ascii);
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    const auto read = doxpack::read_block(format::build_block(parsed.lines));
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(doxpack::lines_to_utf8(read.lines), plain);
    EXPECT_EQ(doxpack::parse_text(plain, Encoding::utf8).lines, parsed.lines);
}

TEST(CheckFits, TheFirstLineThatNoLongerFitsIsNamed) {
    // Lines of 75 characters take 80 bytes each with their NUL and index
    // entry; a short last line makes the block exactly `limit` bytes long.
    for (const doxpack::BlockLimit& block_limit : {doxpack::kBlockLimit, doxpack::kReaderLimit}) {
        const std::size_t limit = block_limit.bytes;
        const std::size_t full = (limit - format::kHeaderBytes) / 80;
        std::vector<std::string> lines(full, std::string(75, 'x'));
        lines.push_back(std::string(limit - format::kHeaderBytes - 80 * full - 5, 'y'));
        ASSERT_EQ(format::block_length(lines), limit);
        EXPECT_FALSE(doxpack::check_fits(lines, block_limit)) << "limit " << limit;

        lines.back() += "z";
        const auto error = doxpack::check_fits(lines, block_limit);
        ASSERT_TRUE(error) << "limit " << limit;
        EXPECT_EQ(doxpack::format_error("doc.txt", *error),
                  "doc.txt:" + std::to_string(full + 1) + ":1: the text is " +
                      format::with_thousands(limit + 1) + " bytes packed; " +
                      std::string(block_limit.holder) + " holds at most " +
                      format::with_thousands(limit) + std::string(block_limit.gloss) +
                      "; this is the first line that does not fit")
            << "limit " << limit;
    }
    EXPECT_EQ(std::string(doxpack::kReaderLimit.gloss), " (about 590 lines like the built-in one)");
    EXPECT_EQ(format::with_thousands(31402), "31,402");
    EXPECT_EQ(format::with_thousands(999), "999");
    EXPECT_EQ(format::with_thousands(1048576), "1,048,576");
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
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    ASSERT_EQ(parsed.lines.size(), 225u);

    const auto block = format::build_block(parsed.lines, format::kAreaBlockBytes);
    const auto read = doxpack::read_block(block);
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.lines, parsed.lines);
    EXPECT_EQ(doxpack::lines_to_utf8(read.lines), text);

    // The viewer sees the same lines as the tool.
    const viewer::Document document = viewer::document_startup(block.data());
    ASSERT_EQ(document.line_count, 225);
    for (viewer::LineNumber i = 0; i < document.line_count; ++i) {
        EXPECT_EQ(document.line(i), parsed.lines[static_cast<std::size_t>(i)]) << "line " << i;
    }
}

TEST(ReadBlock, BlocksOutsideThePackersLimitsAreRefused) {
    using Bytes = std::vector<std::uint8_t>;
    const auto block = [](const std::vector<std::string>& lines, auto&& damage) {
        Bytes bytes = format::build_block(lines, format::kAreaBlockBytes);
        damage(bytes);
        return bytes;
    };
    const auto keep = [](Bytes&) {};
    // What a crafted reader held: a header that claims 32,767 lines and
    // text of 0x01 bytes with no NUL anywhere.
    Bytes crafted(format::kAreaBlockBytes, 0x01);
    crafted[0] = 0x10;
    crafted[1] = 0x00;
    crafted[2] = crafted[3] = 0;
    crafted[4] = 0xFF;
    crafted[5] = 0x7F;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"header cut", {6, 0, 0}, "it is shorter than its 6-byte header"},
        {"crafted", crafted,
         "its header claims 32,767 lines with their index at byte 16, which does not fit in the "
         "30,000 bytes of the block"},
        {"negative line count", block({"a"}, [](Bytes& b) { b[5] = 0x80; }),
         "its header claims 32,769 lines; a document holds at most 32,767"},
        {"index inside the header", block({"a"}, [](Bytes& b) { b[0] = 2; }),
         "its header claims 1 line with their index at byte 2, which does not fit in the 30,000 "
         "bytes of the block"},
        {"entry into the header", block({"alpha", "beta"}, [](Bytes& b) { b[21] = 4; }),
         "line 2 starts at byte 4, outside the text (bytes 6 to 17)"},
        {"entry into the index", block({"alpha", "beta"}, [](Bytes& b) { b[21] = 17; }),
         "line 2 starts at byte 17, outside the text (bytes 6 to 17)"},
        {"control byte", block({"alpha"}, [](Bytes& b) { b[8] = 0x1B; }),
         "line 1 holds control byte 0x1B"},
        {"81 characters", block({std::string(81, 'a')}, keep),
         "line 1 is longer than 80 characters"},
        {"no NUL before the index", block({"x", "alpha"}, [](Bytes& b) { b[13] = 'a'; }),
         "line 2 runs into the line index without its NUL"},
    };
    for (const Case& c : cases) {
        const auto read = doxpack::read_block(c.bytes);
        EXPECT_TRUE(read.error) << c.what;
        EXPECT_EQ(read.error.value_or(""), c.error) << c.what;
        EXPECT_TRUE(read.lines.empty()) << c.what;
    }

    // At the limits, and with the high halves of the offsets the viewer
    // does not read, the block is the packer's and reads back.
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{}, {std::string(80, 'a'), "", "\xFF"}}) {
        const auto read = doxpack::read_block(format::build_block(lines));
        ASSERT_FALSE(read.error) << *read.error;
        EXPECT_EQ(read.lines, lines);
    }
    const auto high = block({"alpha", "beta"}, [](Bytes& b) {
        b[3] = 1;
        b[23] = 1;
    });
    const auto read = doxpack::read_block(high);
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.lines, (std::vector<std::string>{"alpha", "beta"}));
}

TEST(CheckExecutable, OnlyAWholeExecutableWithTheAreaInItsDataIsTaken) {
    // This test program carries the document area in its data like doxview.
    const std::string self = testing_support::read_file("/proc/self/exe");
    const std::vector<std::uint8_t> image(self.begin(), self.end());
    const auto areas = format::find_areas(image);
    ASSERT_EQ(areas.size(), 1u);
    const std::size_t area = areas.front();
    ASSERT_EQ(format::check_executable(image, area, format::kAreaBytes), std::nullopt);

    const auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(image.begin(), image.begin() + static_cast<long>(size));
    };
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        auto bytes = image;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t offset;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"the last byte cut", cut(image.size() - 1), area,
         "it is cut short: its section headers end past its last byte"},
        {"cut after the area", cut(area + format::kAreaBytes + 4096), area,
         "it is cut short: its section headers end past its last byte"},
        {"cut inside the header", cut(40), area, "it is cut short inside its ELF header"},
        {"no ELF magic", changed(1, 'X'), area, "it is not an ELF executable"},
        {"a bad class", changed(4, 9), area, "its ELF header is damaged"},
        {"an object file", changed(16, 1), area, "it is an ELF file but not an executable"},
        {"area in the code", image, 64,
         "its document area is not in the program's initialised data"},
        {"area past the end", image, image.size(),
         "its document area is not in the program's initialised data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::check_executable(c.bytes, c.offset, format::kAreaBytes), c.error)
            << c.what;
    }
    const std::vector<std::uint8_t> area_only = format::build_area(format::build_block({"x"}));
    EXPECT_EQ(format::check_executable(area_only, 0, format::kAreaBytes),
              "it is not an ELF executable");
}

TEST(DocumentArea, FoundByItsLayoutAndOnlyWhenWhole) {
    const auto block = format::build_block({"packed"});
    const auto area = format::build_area(block);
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
    EXPECT_EQ(format::find_areas(image({junk, area, junk})), std::vector<std::size_t>{1000});
    EXPECT_EQ(format::find_areas(image({area, junk, area})),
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
        EXPECT_TRUE(format::find_areas(image({junk, damaged, junk})).empty()) << d.what;
    }
    // An empty block gives an area all the same.
    EXPECT_EQ(format::find_areas(format::build_area({})), std::vector<std::size_t>{0});
    std::vector<std::uint8_t> cut(area.begin(), area.end() - 1);
    EXPECT_TRUE(format::find_areas(cut).empty()) << "area cut short";
}

TEST(DocumentArea, TheProgramCarriesThePackedWalkthrough) {
    const std::uint8_t* start = app::document_block();
    EXPECT_EQ(start, app::g_document_area.blocks[0]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % 16, 0u);

    const std::string text = testing_support::read_file(DOXVIEW_SOURCE_DIR "/data/walkthrough.txt");
    const auto parsed = doxpack::parse_text(text, Encoding::utf8);
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    const auto expected = format::build_area(format::build_block(parsed.lines));
    ASSERT_EQ(sizeof(format::DocumentArea), expected.size());
    EXPECT_EQ(std::memcmp(start, expected.data(), expected.size()), 0);
}

}  // namespace
