#include "text/lazy_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/text/whole_file_rows.h"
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
            testing_support::expect_whole_files_rows(lazy, whole);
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

// The tail read back from a file's end holds the rows, the wraps and the
// places that the whole file converted at once ends with, whatever the line
// ends, the encoding and the lines that wrap or are longer than a step back;
// read further back until it meets the count, the numbers are the file's
// and the summary the whole file's.
TEST(LazyText, TailReadBackIsTheWholeFilesEnd) {
    std::string mixed;
    for (int i = 0; i < 6000; ++i) {
        const char* ends[] = {"\n", "\r\n", "\r", "\n"};
        mixed += "line " + std::to_string(i) + "\t" + (i % 11 == 0 ? std::string(150, 'w') : "") +
                 (i % 13 == 0 ? " caf\xC3\xA9 \xE2\x80\x94 dash" : "") + ends[i % 4];
    }
    std::string latin;
    for (int i = 0; i < 3000; ++i) {
        latin += "ligne " + std::to_string(i) + " \xE9t\xE9 \xE0 la plage\r\n";
    }
    std::string shift_jis;
    for (int i = 0; i < 3000; ++i) {
        shift_jis += "\x93\xfa\x96\x7b\x8c\xea " + std::to_string(i) + "\n";
    }
    // Lines of 8191 bytes: a step back of 8 KiB from a line start lands on
    // the line feed of a CR LF, which starts no line.
    std::string split_crlf;
    for (int i = 0; i < 30; ++i) {
        std::string line = "line " + std::to_string(i);
        while (line.size() < 8189) {
            line += " words";
        }
        line.resize(8189);
        split_crlf += line + "\r\n";
    }
    struct Case {
        const char* what;
        std::string source;
        text::ReadOptions read;
    };
    const std::vector<Case> cases = {
        {"line ends of every kind, tabs, wraps, a step back falling anywhere", mixed, {}},
        {"a step back between CR and LF", split_crlf, {}},
        {"no line end at the end", mixed + "the last words", {}},
        {"a last line longer than a step back", mixed + std::string(200000, 'x'), {}},
        {"empty lines at the end", mixed + "\n\n\r\n", {}},
        {"a carriage return as the last byte", mixed + "end\r", {}},
        {"a NUL late in the file", mixed + "a " + std::string(1, '\0') + " in it\n", {}},
        {"ISO 8859-1, told", latin, {"ISO-8859-1", 0}},
        {"Shift_JIS, told", shift_jis, {"SHIFT_JIS", 0}},
        {"carriage returns alone", "one\rtwo\r\rfour\r", {}},
        {"one line", "just this", {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string path = testing_support::scratch_folder() + "/tail.txt";
        std::ofstream(path, std::ios::binary) << row.source;
        const text::TextFile whole = text::convert_text_file(path, row.source, row.read);
        text::TextFile reading = whole;
        reading.parsed = text::ParsedText{};
        text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
        lazy.count_more(4096);
        const std::vector<std::string> expected = whole.parsed.line_list();
        ASSERT_TRUE(lazy.reach_end(30, 0));
        // Back a page at a time, as PgUp reads it, until the tail meets the
        // count.
        for (int back = 0; lazy.has_tail(); ++back) {
            const std::size_t counted = lazy.counted_rows();
            const std::size_t tail = lazy.row_count() - counted;
            ASSERT_LE(tail, expected.size());
            const std::size_t first = expected.size() - tail;  // where the tail is in the file
            for (std::size_t i = 0; i < tail; ++i) {
                std::size_t length = 0;
                const char* shown = lazy.row(counted + i, length);
                ASSERT_EQ(std::string(shown, length), expected[first + i])
                    << "row " << i << " of the tail, read back " << back << " times";
            }
            // The tail's wraps, numbered after the counted rows.
            std::vector<std::uint32_t> wraps;
            for (const auto& continuation : lazy.continuations()) {
                if (continuation.row >= counted) {
                    wraps.push_back(static_cast<std::uint32_t>(continuation.row - counted + first));
                }
            }
            std::vector<std::uint32_t> expected_wraps;
            for (const auto& continuation : whole.parsed.continuations) {
                if (continuation.row >= first) {
                    expected_wraps.push_back(continuation.row);
                }
            }
            ASSERT_EQ(wraps, expected_wraps);
            // The last row ends the file.
            EXPECT_EQ(lazy.row_end_byte(lazy.row_count() - 1), row.source.size());
            EXPECT_EQ(lazy.share_through(lazy.row_count() - 1), 1.0);
            lazy.read_back(1000);
            lazy.take_moved();
        }
        ASSERT_TRUE(lazy.ended());
        testing_support::expect_whole_files_rows(lazy, whole);
    }
}

// The count that meets the tail takes it in: the rows keep their numbers
// once the tail's moves are followed, and become the file's.
TEST(LazyText, CountMeetsTheTail) {
    std::string source;
    for (int i = 0; i < 20000; ++i) {
        source += "row " + std::to_string(i) + (i % 7 == 0 ? std::string(100, '-') : "") + "\n";
    }
    const std::string path = testing_support::scratch_folder() + "/meet.txt";
    std::ofstream(path, std::ios::binary) << source;
    const text::TextFile whole = text::convert_text_file(path, source);
    text::TextFile reading = whole;
    reading.parsed = text::ParsedText{};
    text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
    lazy.count_more(4096);
    ASSERT_TRUE(lazy.reach_end(44, 0));
    ASSERT_TRUE(lazy.has_tail());
    lazy.take_moved();
    // A row of the tail, followed as the count goes on.
    std::size_t watched = lazy.row_count() - 10;
    std::size_t length = 0;
    const std::string watched_text = lazy.row(watched, length);
    EXPECT_NE(lazy.summary().parsed.wrapped_lines, 0U);
    while (lazy.has_tail()) {
        lazy.count_more(65536);
        watched += lazy.take_moved();
    }
    EXPECT_EQ(lazy.row_count(), whole.parsed.line_count());
    EXPECT_EQ(lazy.row(watched, length), watched_text);
    EXPECT_EQ(watched, whole.parsed.line_count() - 10);
    EXPECT_EQ(text::change_summary(lazy.summary()), text::change_summary(whole));
}

// A file that grows after its tail was read gets a tail from its new end
// (End and F read it again); one that shrinks below its tail is counted to
// its new end instead of waiting for bytes that are gone.
TEST(LazyText, TailOfAFileThatGrowsOrShrinks) {
    std::string source;
    for (int i = 0; i < 20000; ++i) {
        source += "row " + std::to_string(i) + "\n";
    }
    const std::string path = testing_support::scratch_folder() + "/changing.txt";
    const auto last_rows_match = [](text::LazyText& lazy, const std::vector<std::string>& expected,
                                    std::size_t rows) {
        ASSERT_GE(lazy.row_count(), rows);
        for (std::size_t i = 1; i <= rows; ++i) {
            std::size_t length = 0;
            const char* shown = lazy.row(lazy.row_count() - i, length);
            ASSERT_EQ(std::string(shown, length), expected[expected.size() - i]) << "row -" << i;
        }
    };
    {
        SCOPED_TRACE("grows");
        std::ofstream(path, std::ios::binary) << source;
        text::TextFile reading = text::convert_text_file(path, source);
        reading.parsed = text::ParsedText{};
        text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
        lazy.count_more(4096);
        ASSERT_TRUE(lazy.reach_end(22, 0));
        const std::string grown = source + "one more\nand the last";
        std::ofstream(path, std::ios::binary | std::ios::app) << "one more\nand the last";
        ASSERT_TRUE(lazy.reach_end(22, 0));
        last_rows_match(lazy, text::convert_text_file(path, grown).parsed.line_list(), 22);
    }
    {
        SCOPED_TRACE("shrinks");
        std::ofstream(path, std::ios::binary) << source;
        text::TextFile reading = text::convert_text_file(path, source);
        reading.parsed = text::ParsedText{};
        text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
        lazy.count_more(4096);
        ASSERT_TRUE(lazy.reach_end(22, 0));
        const std::string shrunk = source.substr(0, source.size() / 2);
        std::ofstream(path, std::ios::binary) << shrunk;
        for (int step = 0; step < 10000 && !lazy.ended(); ++step) {
            lazy.count_more(65536);
        }
        ASSERT_TRUE(lazy.ended());
        EXPECT_FALSE(lazy.has_tail());
        const std::vector<std::string> expected =
            text::convert_text_file(path, shrunk).parsed.line_list();
        EXPECT_EQ(lazy.row_count(), expected.size());
        last_rows_match(lazy, expected, 22);
    }
}

// Where the end cannot be read back, the caller counts to it: lines that
// do not stand alone in their encoding, and a last line over the bound.
TEST(LazyText, EndsThatAreNotReadBack) {
    struct Case {
        const char* what;
        std::string source;
        text::ReadOptions read;
    };
    const std::vector<Case> cases = {
        {"UTF-16, whose line feed is two bytes", std::string("a\0\n\0", 4) + "b", {"UTF-16LE", 0}},
        {"a last line over the bound",
         "first\n" + std::string(text::LazyText::kLongestTailLine + 10, 'x'),
         {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::string path = testing_support::scratch_folder() + "/no_tail.txt";
        std::ofstream(path, std::ios::binary) << row.source;
        text::TextFile reading = text::choose_reading(path, row.source.substr(0, 100), row.read);
        text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
        lazy.count_more(3);
        EXPECT_FALSE(lazy.reach_end(22, 0));
        EXPECT_FALSE(lazy.has_tail());
    }
}

// A writer that flushes a line in parts: once the count has reached a last
// line without its line feed, the bytes added to the file later go on with
// that line (its wrapped rows redone), as the whole file converted at once
// has them, and its wraps and changes are counted once.
TEST(LazyText, BytesAddedToAnOpenLastLineJoinIt) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::string> added;
    };
    const std::vector<Case> cases = {
        {"the rest of the line and more lines", "first\nlast wo", {"rds\nnext\n"}},
        {"a line written in three parts", "a\nb", {"c", "d\n"}},
        {"a part that makes the line wrap",
         "a\n" + std::string(60, 'x'),
         {" " + std::string(60, 'y') + " \xC3\xA9", "nd\n"}},
        {"a carriage return, then its line feed", "one\r", {"\ntwo"}},
        {"a group of lines ended by an open line",
         [] {
             std::string lines;
             for (int i = 0; i < 700; ++i) {
                 lines += "line " + std::to_string(i) + "\n";
             }
             return lines + "open \xC3";
         }(),
         {"\xA9 line\n"}},
    };
    for (const Case& row : cases) {
        for (const std::size_t step : {std::size_t{5}, std::size_t{1} << 20}) {
            SCOPED_TRACE(testing::Message() << row.what << ", counted " << step << " at a time");
            const std::string path = testing_support::scratch_folder() + "/growing.txt";
            std::string source = row.before;
            std::ofstream(path, std::ios::binary) << source;
            // Read as the whole text is (a cut character does not choose
            // another encoding here).
            std::string full = source;
            for (const std::string& part : row.added) {
                full += part;
            }
            text::TextFile reading = text::convert_text_file(path, full);
            reading.parsed = text::ParsedText{};
            text::LazyText lazy(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0, reading);
            while (!lazy.ended()) {
                lazy.count_more(step);
            }
            for (const std::string& part : row.added) {
                source += part;
                std::ofstream(path, std::ios::binary | std::ios::app) << part;
                do {
                    lazy.count_more(step);
                } while (!lazy.ended());
            }
            const text::TextFile whole = text::convert_text_file(path, source);
            testing_support::expect_whole_files_rows(lazy, whole);
            EXPECT_EQ(lazy.end_of_line(lazy.line_at_byte(source.size() - 1)), source.size());
        }
    }
}

}  // namespace
