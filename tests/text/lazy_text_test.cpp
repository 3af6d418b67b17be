#include "text/lazy_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "text/text_file.h"

namespace {

// A file counted in steps of any size and read back row by row, in any
// order, gives the rows, the wraps and the changes that the whole file
// converted at once gives: a sparse table of groups of lines, each converted
// again when one of its rows is shown.
TEST(LazyText, RowsReadBackAreTheWholeFilesRows) {
    std::string lines_across_groups;
    for (int i = 0; i < 1500; ++i) {
        lines_across_groups += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
        if (i % 97 == 0) {
            lines_across_groups += "  " + std::string(90, 'w') + " wrapped \xC3\xA9 end\n";
        }
    }
    struct Case {
        const char* what;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"groups of lines with CR LF, wraps and changes", lines_across_groups},
        {"carriage returns alone", "one\rtwo\rthree\r\rfive"},
        {"no line end at the end", "first\nlast words"},
        {"one line longer than a step", std::string(300000, 'x') + "\nshort\n"},
        {"empty", ""},
    };
    for (const Case& row : cases) {
        for (const std::size_t step : {std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE(testing::Message()
                         << row.what << ", counted " << step << " bytes at a time");
            const std::string path = testing_support::scratch_folder() + "/text.txt";
            std::ofstream(path, std::ios::binary) << row.source;
            const text::TextFile whole = text::convert_text_file(path, row.source);
            text::TextFile reading = whole;
            reading.parsed = text::ParsedText{};
            text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
            while (!lazy.ended()) {
                lazy.count_more(step);
            }
            const std::vector<std::string> expected = whole.parsed.line_list();
            ASSERT_EQ(lazy.row_count(), expected.size());
            // From the end back, so that every group is converted again.
            for (std::size_t i = expected.size(); i-- > 0;) {
                std::size_t length = 0;
                const char* shown = lazy.row(i, length);
                ASSERT_EQ(std::string(shown, length), expected[i]) << "row " << i;
                ASSERT_EQ(shown[length], '\0') << "row " << i;
            }
            ASSERT_EQ(lazy.continuations().size(), whole.parsed.continuations.size());
            for (std::size_t i = 0; i < lazy.continuations().size(); ++i) {
                EXPECT_EQ(lazy.continuations()[i].row, whole.parsed.continuations[i].row);
            }
            EXPECT_EQ(text::change_summary(lazy.summary()), text::change_summary(whole));
            EXPECT_EQ(lazy.share_counted(), 1.0);
        }
    }
}

// The file's bytes and lines agree with the text itself: the line that
// holds each byte, and where each line ends, across groups and line ends
// of every kind.
TEST(LazyText, KnowsWhichLineHoldsEachByte) {
    std::string source;
    for (int i = 0; i < 1200; ++i) {
        source += "line " + std::to_string(i) + (i % 5 == 0 ? "\r\n" : i % 7 == 0 ? "\r" : "\n");
    }
    source += "last";
    const std::string path = testing_support::scratch_folder() + "/bytes.txt";
    std::ofstream(path, std::ios::binary) << source;
    text::TextFile reading = text::convert_text_file(path, source);
    reading.parsed = text::ParsedText{};
    text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
    while (!lazy.ended()) {
        lazy.count_more(4096);
    }
    EXPECT_EQ(lazy.file_bytes(), source.size());
    std::vector<std::uint64_t> ends;  // where each line ends, its line end included
    for (std::size_t at = 0; at < source.size(); ++at) {
        if (source[at] == '\n' || (source[at] == '\r' && source[at + 1] != '\n')) {
            ends.push_back(at + 1);
        }
    }
    ends.push_back(source.size());
    std::size_t line = 0;
    for (std::uint64_t byte = 0; byte < source.size(); byte += 7) {
        while (byte >= ends[line]) {
            ++line;
        }
        ASSERT_EQ(lazy.line_at_byte(byte), line) << "byte " << byte;
    }
    for (std::size_t i = 0; i < ends.size(); i += 13) {
        ASSERT_EQ(lazy.end_of_line(i), ends[i]) << "line " << i;
    }
    EXPECT_EQ(lazy.end_of_line(ends.size() - 1), source.size());
}

}  // namespace
