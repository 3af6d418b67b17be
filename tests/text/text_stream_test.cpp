#include "text/text_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "text/text_file.h"

namespace {

std::string write_file(const std::string& name, const std::string& bytes) {
    std::string path = testing_support::scratch_folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Reads the whole stream `budget` bytes at a time.
void read_all(text::TextStream& stream, std::size_t budget) {
    while (!stream.ended()) {
        stream.read_more(budget);
    }
}

// A text read as it goes, in runs cut anywhere, gives the rows, the wraps and
// the changes that the whole text converted at once gives: the cuts fall
// inside a CR LF, a byte order mark's neighbourhood, a UTF-8 character, a
// wrapped line and a line without an end.
TEST(TextStream, ReadInRunsItIsTheWholeTextConverted) {
    // The first block is 64 KiB: what matters is put across its end.
    const std::string filler_line(79, 'f');
    std::string filler;
    while (filler.size() + 80 < text::kFirstBlockBytes - 40) {
        filler += filler_line + "\n";
    }
    const auto near_end = [&](std::size_t before_end, const std::string& tail) {
        std::string text = filler;
        text += std::string(text::kFirstBlockBytes - before_end - text.size(), 'p');
        return text + tail;
    };
    struct Case {
        const char* what;
        std::string source;
    };
    const std::vector<Case> cases = {
        {"a CR LF across the first block's end", near_end(1, "\r\nnext\r\nlast\r\n")},
        {"a lone CR at the first block's end", near_end(1, "\rnext\rlast")},
        {"a UTF-8 character across it", near_end(1, "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 dash\n")},
        {"a wrapped line across it",
         near_end(30, " " + std::string(100, 'w') + " words after the break\nend\n")},
        {"no line end at the end", near_end(5, "\nlast words")},
        {"a NUL after the first block", near_end(0, std::string("x\0y\ntail\n", 9))},
        {"a byte order mark and a short text", "\xEF\xBB\xBFshort\ntext\n"},
        {"not UTF-8 in the first block", near_end(3, "\x82\x82\n")},
    };
    for (const Case& row : cases) {
        for (const std::size_t budget : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                         std::size_t{7}, std::size_t{1} << 20}) {
            SCOPED_TRACE(testing::Message() << row.what << ", " << budget << " bytes a read");
            const std::string path = write_file("text.txt", row.source);
            std::string error;
            auto stream = text::open_text_stream(path, {}, error);
            ASSERT_TRUE(stream) << error;
            read_all(*stream, budget);
            const text::TextFile whole = text::convert_text_file(path, row.source);
            const text::ParsedText& read = stream->file().parsed;
            EXPECT_EQ(stream->file().encoding, whole.encoding);
            EXPECT_EQ(read.line_list(), whole.parsed.line_list());
            ASSERT_EQ(read.continuations.size(), whole.parsed.continuations.size());
            for (std::size_t i = 0; i < read.continuations.size(); ++i) {
                EXPECT_EQ(read.continuations[i].row, whole.parsed.continuations[i].row);
                EXPECT_EQ(read.continuations[i].at_space, whole.parsed.continuations[i].at_space);
            }
            EXPECT_EQ(text::change_summary(stream->file()), text::change_summary(whole));
            EXPECT_EQ(stream->share_read(), 1.0);
        }
    }
}

// What cannot be shown is refused before the terminal is taken, by the first
// block alone: a NUL there is a binary file, however long the file is.
TEST(TextStream, RefusesWhatIsNoTextByItsFirstBlock) {
    const std::string folder = testing_support::scratch_folder();
    struct Case {
        const char* what;
        std::string path;
        std::string error;
    };
    const std::string binary = write_file("binary", "text\n" + std::string(1, '\0') + "more\n");
    const std::vector<Case> cases = {
        {"a NUL in the first block", binary,
         binary + ": a binary file (it holds NUL bytes), not a text"},
        {"zeros without end", "/dev/zero",
         "/dev/zero: a binary file (it holds NUL bytes), not a text"},
        {"a folder", folder, "cannot read " + folder + ": Is a directory"},
        {"no such file", folder + "/none",
         "cannot read " + folder + "/none: No such file or directory"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::string error;
        EXPECT_FALSE(text::open_text_stream(row.path, {}, error));
        EXPECT_EQ(error, row.error);
    }
}

// A file is read no further than asked: the first block at first, then as
// much as each read allows, and how far it is through the file says so.
TEST(TextStream, AFileIsReadOnlyAsFarAsAsked) {
    std::string source;
    for (int i = 0; i < 20000; ++i) {
        source += "line " + std::to_string(i) + "\n";
    }
    const std::string path = write_file("long.txt", source);
    std::string error;
    auto stream = text::open_text_stream(path, {}, error);
    ASSERT_TRUE(stream) << error;
    EXPECT_FALSE(stream->ended());
    EXPECT_EQ(stream->descriptor(), -1);
    const std::size_t first_rows = stream->file().parsed.line_count();
    EXPECT_GT(first_rows, 22U);
    EXPECT_LT(first_rows, 20000U);
    EXPECT_NEAR(stream->share_read(),
                static_cast<double>(text::kFirstBlockBytes) / static_cast<double>(source.size()),
                1e-9);
    read_all(*stream, 4096);
    EXPECT_EQ(stream->file().parsed.line_count(), 20000U);
    EXPECT_EQ(stream->share_read(), 1.0);
}

// A pipe whose writer has sent part of a line shows that part at once, as
// the last line; the rest of it, when it comes, goes on with that line (its
// wrapped rows redone), and nothing is counted twice.
TEST(TextStream, APipesOpenLastLineShowsAndGoesOn) {
    const std::string path = testing_support::scratch_folder() + "/pipe";
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Read and write: the FIFO then has a writer, and opening it to read
    // does not wait.
    const int writer = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto send = [writer](const std::string& bytes) {
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    const std::string long_start = "wrapped " + std::string(70, 'w') + " and ";
    send("first\nsec");
    std::string error;
    auto stream = text::open_text_stream(path, {}, error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(stream->file().parsed.line_list(), (std::vector<std::string>{"first", "sec"}));
    const std::size_t revision = stream->revision();
    send("ond\n" + long_start + "\xC3");
    stream->read_more(1 << 20);
    EXPECT_GT(stream->revision(), revision);
    // The cut character is left out until the rest of it comes.
    EXPECT_EQ(stream->file().parsed.line_list(),
              text::convert_text_file(path, "first\nsecond\n" + long_start).parsed.line_list());
    EXPECT_GT(stream->file().parsed.line_count(), 3U);
    send("\xA9 more words\r");
    stream->read_more(1 << 20);
    send("\nlast");
    stream->read_more(1 << 20);
    ::close(writer);
    read_all(*stream, 1 << 20);
    const std::string whole_source = "first\nsecond\n" + long_start + "\xC3\xA9 more words\r\nlast";
    const text::TextFile whole = text::convert_text_file(path, whole_source);
    EXPECT_EQ(stream->file().parsed.line_list(), whole.parsed.line_list());
    ASSERT_EQ(stream->file().parsed.continuations.size(), whole.parsed.continuations.size());
    EXPECT_EQ(stream->file().parsed.continuations[0].row, whole.parsed.continuations[0].row);
    EXPECT_EQ(text::change_summary(stream->file()), text::change_summary(whole));
    ::unlink(path.c_str());
}

}  // namespace
