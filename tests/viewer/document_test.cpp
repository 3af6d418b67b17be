#include "viewer/document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "format/document_block.h"
#include "format/extended_document.h"

namespace {

class DocumentTest : public ::testing::Test {
  protected:
    void start(std::vector<std::uint8_t> bytes) {
        block = std::move(bytes);
        document = viewer::document_startup(block.data());
    }

    const char* at(std::size_t offset) const {
        return reinterpret_cast<const char*>(block.data()) + offset;
    }

    std::vector<std::uint8_t> block;
    viewer::Document document;
};

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

TEST_F(DocumentTest, LinesComeBackInPlaceFromThePackedBlock) {
    const std::vector<std::string> lines = {
        "\xDA\xC4\xC4\xBF first",  // box drawing bytes pass through unchanged
        "",
        std::string(80, 'W'),
        "caf\x82 \xFF end",
        "",
    };
    start(format::build_block(lines, 30000));

    const auto& state = document;
    EXPECT_EQ(state.block, block.data());
    EXPECT_EQ(state.index, block.data() + format::block_length(lines) - 4 * lines.size());
    EXPECT_EQ(state.line_count, 5);
    EXPECT_EQ(state.last_line, 4);
    EXPECT_EQ(state.top_line, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const char* text = document.line(static_cast<viewer::LineNumber>(i));
        EXPECT_EQ(std::string(text), lines[i]) << "line " << i;
        // Read in place: the pointer lies inside the block, never a copy.
        EXPECT_GE(text, at(6)) << "line " << i;
        EXPECT_LT(text, at(block.size())) << "line " << i;
    }
}

TEST_F(DocumentTest, PageLinesAreTwentyTwoOrTheLineCountWhenSmaller) {
    struct Case {
        int lines;
        int last_line;
        int page_lines;
    };
    for (const Case c :
         {Case{0, -1, 0}, Case{1, 0, 1}, Case{21, 20, 21}, Case{22, 21, 22}, Case{590, 589, 22}}) {
        start(format::build_block(
            std::vector<std::string>(static_cast<std::size_t>(c.lines), "line")));
        EXPECT_EQ(document.line_count, c.lines) << c.lines << " lines";
        EXPECT_EQ(document.last_line, c.last_line) << c.lines << " lines";
        EXPECT_EQ(document.page_lines, c.page_lines) << c.lines << " lines";
    }
}

TEST_F(DocumentTest, LineCountIsSigned) {
    // A count with its top bit set reads as negative: no page to show.
    auto bytes = format::build_block({"only"});
    bytes[4] = 0x00;
    bytes[5] = 0x80;
    start(bytes);
    EXPECT_EQ(document.line_count, -32768);
    EXPECT_EQ(document.last_line, 32767);
    EXPECT_EQ(document.page_lines, -32768);
}

TEST_F(DocumentTest, UpperHalvesOfTheOffsetsAreNotRead) {
    const std::vector<std::string> lines = {"alpha", "beta", "gamma"};
    auto bytes = format::build_block(lines);
    const std::size_t index = bytes[0] | (bytes[1] << 8);
    // Set the upper 16 bits of the index offset and of every entry.
    bytes[2] = 0x01;
    bytes[3] = 0x80;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bytes[index + 4 * i + 2] = 0xAB;
        bytes[index + 4 * i + 3] = 0xCD;
    }
    start(bytes);
    EXPECT_EQ(document.index, block.data() + index);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(std::string(document.line(static_cast<viewer::LineNumber>(i))), lines[i])
            << "line " << i;
    }
}

TEST_F(DocumentTest, IndexEntriesWrapAroundAt64KiB) {
    // The index starts 8 bytes before the end of a 64 KiB block, so entry 2
    // lies at (65528 + 8) mod 65536 = 0: the index offset field itself,
    // whose low half points back at the index. Without the wrap the lookup
    // would read past the block.
    std::vector<std::uint8_t> bytes(65536, 0);
    put32(bytes, 0, 0x0001FFF8);  // upper half set as well: not read
    bytes[4] = 3;
    const std::string first = "first";
    const std::string second = "second";
    std::copy(first.begin(), first.end(), bytes.begin() + 6);
    std::copy(second.begin(), second.end(), bytes.begin() + 12);
    put32(bytes, 0xFFF8, 6);
    put32(bytes, 0xFFFC, 12);
    start(bytes);

    EXPECT_EQ(document.index, block.data() + 0xFFF8);
    EXPECT_EQ(std::string(document.line(0)), first);
    EXPECT_EQ(std::string(document.line(1)), second);
    EXPECT_EQ(document.line(2), at(0xFFF8));
}

TEST_F(DocumentTest, AnExtendedDocumentIsReadInPlaceWithFullOffsets) {
    // Past 64 KiB of text, where 16-bit offsets would wrap onto the start.
    std::vector<std::string> lines(1000, std::string(79, 'x'));
    lines.front() = "first";
    lines[900] = "beyond 64 KiB";
    lines.back() = "";
    block = format::build_extended(lines);
    document = viewer::document_extended(block.data());
    EXPECT_EQ(document.line_count, 1000);
    EXPECT_EQ(document.last_line, 999);
    EXPECT_EQ(document.page_lines, viewer::kPageLines);
    EXPECT_EQ(document.top_line, 0);
    for (const int line : {0, 1, 900, 999}) {
        const char* text = document.line(static_cast<viewer::LineNumber>(line));
        EXPECT_EQ(std::string(text), lines[static_cast<std::size_t>(line)]) << "line " << line;
        EXPECT_GE(text, at(format::kExtendedHeaderBytes)) << "line " << line;
        EXPECT_LT(text, at(block.size())) << "line " << line;
    }

    // A short extended document shows all its lines on one page.
    block = format::build_extended({"one", "two"});
    document = viewer::document_extended(block.data());
    EXPECT_EQ(document.page_lines, 2);
    EXPECT_EQ(std::string(document.line(1)), "two");
}

// An extended document packed from wrapped lines hands its record of
// wrapped rows to the viewer, in place; one without it has none.
TEST_F(DocumentTest, AnExtendedDocumentsWrappedRowsReachTheViewer) {
    std::vector<format::RowContinuation> continuations(1);
    continuations[0].row = 1;
    continuations[0].at_space = 1;
    block = format::build_extended({"a line that", "went on"}, continuations);
    document = viewer::document_extended(block.data());
    ASSERT_EQ(document.continuation_count, 1U);
    EXPECT_EQ(document.continuations[0].row, 1U);
    EXPECT_GE(reinterpret_cast<const char*>(document.continuations), at(0));
    EXPECT_LT(reinterpret_cast<const char*>(document.continuations), at(block.size()));
    block = format::build_extended({"a line that", "went on"});
    document = viewer::document_extended(block.data());
    EXPECT_EQ(document.continuation_count, 0U);
}

TEST_F(DocumentTest, AnExtendedLineCountIsTakenAsFarAsThePackerMakes) {
    // Whatever the header claims, the count goes no further than the most
    // lines a document holds, and never reads negative; no line past the
    // text is read here.
    for (const std::uint32_t claimed : {std::uint32_t{2000000000}, std::uint32_t{0xFFFFFFFF}}) {
        block = format::build_extended({"a"});
        for (int i = 0; i < 4; ++i) {
            block[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (8 * i));
        }
        document = viewer::document_extended(block.data());
        EXPECT_EQ(document.line_count, static_cast<viewer::LineNumber>(format::kMaxDocumentLines))
            << claimed;
        EXPECT_EQ(document.last_line, document.line_count - 1) << claimed;
    }
}

}  // namespace

// Documents beyond a stock block come as a line table over one text; their
// line numbers go past every 16-bit limit.
TEST(LineTableTest, CountsAndLinesAtEverySize) {
    for (const int count : {0, 1, 22, 32767, 32768, 65536, 1000000}) {
        SCOPED_TRACE(testing::Message() << count << " lines");
        std::string text;
        std::vector<std::uint32_t> starts;
        for (int i = 0; i < count; ++i) {
            starts.push_back(static_cast<std::uint32_t>(text.size()));
            // Lengths 0 to 12, so that a length taken from the wrong line shows.
            text += std::string(static_cast<std::size_t>(i % 13), 'a' + static_cast<char>(i % 26));
            text += '\0';
        }
        const viewer::Document document =
            viewer::document_from_table(text.data(), text.size(), starts.data(), count);
        EXPECT_EQ(document.line_count, count);
        EXPECT_EQ(document.last_line, count - 1);
        EXPECT_EQ(document.page_lines, count < 22 ? count : 22);
        EXPECT_EQ(document.top_line, 0);
        EXPECT_EQ(viewer::shows_last_line(document, 0), count <= 22);
        for (const int line : {0, count / 2, count - 2, count - 1}) {
            if (line < 0 || line >= count) {
                continue;
            }
            const auto length = static_cast<std::size_t>(line % 13);
            EXPECT_EQ(document.line_length(line), length) << "line " << line;
            EXPECT_EQ(std::string(document.line(line)),
                      std::string(length, 'a' + static_cast<char>(line % 26)))
                << "line " << line;
            EXPECT_EQ(document.line(line), text.data() + starts[static_cast<std::size_t>(line)]);
        }
        if (count > 22) {
            // Paging near the end: whole pages while they fit, then the final one.
            EXPECT_EQ(viewer::next_page_start(document, count - 44), count - 22);
            EXPECT_EQ(viewer::next_page_start(document, count - 45), count - 23);
            EXPECT_FALSE(viewer::shows_last_line(document, count - 23));
            EXPECT_TRUE(viewer::shows_last_line(document, count - 22));
        }
    }
}

TEST_F(DocumentTest, LineLengthOfAStockBlockStopsAtTheNul) {
    const std::vector<std::string> lines = {"four", "", std::string(80, 'W')};
    start(format::build_block(lines, 30000));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(document.line_length(static_cast<viewer::LineNumber>(i)), lines[i].size())
            << "line " << i;
    }
}
