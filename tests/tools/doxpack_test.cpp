/*
 * Tests the packed document format from both ends: text is parsed into lines, packed into a block
 * and laid into a document area, then read back by the tool's reader and by the viewer. Limits and
 * damage are checked by changing single bytes of a valid block, area or executable and comparing
 * the exact error text. The executable tests use this running program itself as the image, so it
 * has to carry exactly one document area. The last test ties the linked-in area to the walkthrough
 * text in the source tree.
 */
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

// Every fault of a parse, one per line, as the tool reports them.
std::string faults(const text::ParsedText& parsed) {
    std::string out;
    // A parse can hold several errors, so a failed assertion shows them together instead of
    // stopping at the first.
    for (const text::TextError& error : parsed.errors) {
        out += text::format_error("doc.txt", error) + "\n";
    }
    return out;
}

TEST(CheckFits, TheFirstLineThatNoLongerFitsIsNamed) {
    // Lines of 75 characters take 80 bytes each with their NUL and index
    // entry; a short last line makes the block exactly `limit` bytes long.
    for (const doxpack::BlockLimit& block_limit : {doxpack::kBlockLimit, doxpack::kReaderLimit}) {
        const std::size_t limit = block_limit.bytes;
        // The division rounds down. For a limit of 30,000 bytes and a 6-byte header, 29,994 / 80
        // gives 374 full lines, or 29,920 bytes.
        const std::size_t full = (limit - format::kHeaderBytes) / 80;
        std::vector<std::string> lines(full, std::string(75, 'x'));
        // The 5 is the last line's own NUL and 4-byte index entry. With a limit of 30,000 that
        // leaves 30,000 - 6 - 29,920 - 5 = 69 characters. The remainder after the full lines must
        // be at least 5, or this unsigned subtraction wraps round.
        lines.push_back(std::string(limit - format::kHeaderBytes - 80 * full - 5, 'y'));
        ASSERT_EQ(format::block_length(lines), limit);
        EXPECT_FALSE(doxpack::check_fits(lines, block_limit)) << "limit " << limit;

        // One more character makes the block limit + 1 bytes. The full lines before it still fit,
        // so the error must name line full + 1.
        lines.back() += "z";
        const auto error = doxpack::check_fits(lines, block_limit);
        // This has to be an ASSERT: the next check dereferences the error.
        ASSERT_TRUE(error) << "limit " << limit;
        EXPECT_EQ(text::format_error("doc.txt", *error),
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
        // 127 is DEL, a control character, so it is left out of the characters a line may hold.
        if (code == 127) {
            continue;
        }
        // Each character becomes a line of its own, newline included.
        text += text::lines_to_utf8({std::string(1, static_cast<char>(code))});
    }
    text += "\n\u2502 boxed \u2502\n";
    const auto parsed = text::parse_text(text);
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    // Codes 32 to 255 without 127 give 223 lines; the empty line and the boxed one make 225.
    ASSERT_EQ(parsed.line_list().size(), 225u);

    const auto block = format::build_block(parsed.line_list(), format::kAreaBlockBytes);
    const auto read = format::read_block(block);
    // The message after << is evaluated only when the assertion fails, and then the error is
    // present, so the dereference is valid.
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.lines, parsed.line_list());
    EXPECT_EQ(text::lines_to_utf8(read.lines), text);

    // The viewer sees the same lines as the tool.
    const viewer::Document document = viewer::document_startup(block.data());
    const std::vector<std::string> lines = parsed.line_list();
    // Stops here on a wrong count, since the loop below uses the viewer's count to index the
    // tool's lines.
    ASSERT_EQ(document.line_count, 225);
    for (viewer::LineNumber i = 0; i < document.line_count; ++i) {
        EXPECT_EQ(document.line(i), lines[static_cast<std::size_t>(i)]) << "line " << i;
    }
}

TEST(ReadBlock, BlocksOutsideThePackersLimitsAreRefused) {
    using Bytes = std::vector<std::uint8_t>;
    // Builds a valid block and then lets the case spoil it, so that each refusal comes from the
    // one change made.
    const auto block = [](const std::vector<std::string>& lines, auto&& damage) {
        Bytes bytes = format::build_block(lines, format::kAreaBlockBytes);
        damage(bytes);
        return bytes;
    };
    // For a case whose lines are already over a limit and need no further damage.
    const auto keep = [](Bytes&) {};
    // What a crafted reader held: a header that claims 32,767 lines and
    // text of 0x01 bytes with no NUL anywhere.
    Bytes crafted(format::kAreaBlockBytes, 0x01);
    // Numbers are little-endian: bytes 0 and 1 give the index offset 0x0010 = 16, bytes 4 and 5
    // the line count 0x7FFF = 32,767. At 4 bytes an entry that index would need 131,068 bytes.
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
        const auto read = format::read_block(c.bytes);
        EXPECT_TRUE(read.error) << c.what;
        EXPECT_EQ(read.error.value_or(""), c.error) << c.what;
        // A refused block must not hand back the lines read before the fault was met.
        EXPECT_TRUE(read.lines.empty()) << c.what;
    }

    // At the limits, and with the high halves of the offsets the viewer
    // does not read, the block is the packer's and reads back.
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{}, {std::string(80, 'a'), "", "\xFF"}}) {
        // Covers a document of no lines, a line of exactly 80 characters, an empty line and the
        // highest byte value.
        const auto read = format::read_block(format::build_block(lines));
        ASSERT_FALSE(read.error) << *read.error;
        EXPECT_EQ(read.lines, lines);
    }
    const auto high = block({"alpha", "beta"}, [](Bytes& b) {
        b[3] = 1;
        b[23] = 1;
    });
    const auto read = format::read_block(high);
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.lines, (std::vector<std::string>{"alpha", "beta"}));
}

TEST(CheckExecutable, OnlyAWholeExecutableWithTheAreaInItsDataIsTaken) {
    // This test program carries the document area in its data like doxview.
    const std::string self = testing_support::read_file("/proc/self/exe");
    const std::vector<std::uint8_t> image(self.begin(), self.end());
    const auto areas = format::find_areas(image);
    // A second whole area stored in this binary would fail here, so the tests build their other
    // areas at run time.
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
    // In an ELF file byte 1 is the 'E' of the magic, byte 4 the class and byte 16 the low byte of
    // the type, where 1 means a relocatable object. Forty bytes are fewer than either ELF header
    // size, 52 or 64. The cut after the area keeps the area whole but loses the section headers at
    // the end.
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
    // A complete area at offset 0 is still refused when no executable surrounds it.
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
        // Blocks count from 1, so block 2 begins at byte 30,000 with '2' and block 7 at 180,000
        // with '7'.
        EXPECT_EQ(area[(number - 1) * 30000], '0' + number) << "block " << number;
    }
    EXPECT_EQ(std::memcmp(&area[210000], "STOP\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);

    // The filler is non-zero, so it cannot pass for an area's zero padding.
    const std::vector<std::uint8_t> junk(1000, 0x5A);
    const auto image = [&](const std::vector<std::vector<std::uint8_t>>& parts) {
        std::vector<std::uint8_t> bytes;
        for (const auto& part : parts) {
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        return bytes;
    };
    // The offset found is the length of the junk in front.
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
        // Starts from a fresh copy each time, so just one byte differs from a valid area.
        auto damaged = area;
        damaged[d.at] = d.value;
        EXPECT_TRUE(format::find_areas(image({junk, damaged, junk})).empty()) << d.what;
    }
    // An empty block gives an area all the same.
    EXPECT_EQ(format::find_areas(format::build_area({})), std::vector<std::size_t>{0});
    // Only the final padding byte is missing, and that is enough for the area not to count.
    std::vector<std::uint8_t> cut(area.begin(), area.end() - 1);
    EXPECT_TRUE(format::find_areas(cut).empty()) << "area cut short";
}

TEST(DocumentArea, TheProgramCarriesThePackedWalkthrough) {
    const std::uint8_t* start = app::document_block();
    EXPECT_EQ(start, format::g_document_area.blocks[0]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % 16, 0u);

    const std::string text = testing_support::read_file(DOXVIEW_SOURCE_DIR "/data/walkthrough.txt");
    const auto parsed = text::parse_text(text);
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    const auto expected = format::build_area(format::build_block(parsed.line_list()));
    // The sizes must agree before the memcmp, which would otherwise read past the end of the
    // program's area.
    ASSERT_EQ(sizeof(format::DocumentArea), expected.size());
    EXPECT_EQ(std::memcmp(start, expected.data(), expected.size()), 0);
}

}  // namespace
