#include "text/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

// The files a test writes go in its scratch folder.
class TextFileTest : public testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = folder_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string folder_ = testing_support::scratch_folder();
};

TEST(ConvertTextFile, AnyTextIsShownFoldedWrappedAndWithQuestionMarks) {
    struct Case {
        std::string what;
        std::string bytes;
        std::vector<std::string> lines;
        text::Encoding encoding;
    };
    const std::string long_line =
        "One paragraph written as a single line, the way a word "
        "processor saves it, \u2014 ending here.";
    const std::vector<Case> cases = {
        {"UTF-8 folded and wrapped",
         "\u201CS\u00E3o Paulo\u201D \u20AC5\n" + long_line + "\n",
         {"\"Sao Paulo\" ?5",
          "One paragraph written as a single line, the way a word processor saves it, -",
          "ending here."},
         text::Encoding::utf8},
        {"a byte order mark is dropped",
         "\xEF\xBB\xBFmarked\r\n",
         {"marked"},
         text::Encoding::utf8},
        {"bytes that are not UTF-8 are code page 437",
         "\xC9\xCD\xBB caf\x82\r\n\xC8\xCD\xBC\x1A\n",
         {"\xC9\xCD\xBB caf\x82", "\xC8\xCD\xBC?"},
         text::Encoding::cp437},
        {"a byte order mark before code page 437 is dropped too",
         "\xEF\xBB\xBF"
         "caf\x82",
         {"caf\x82"},
         text::Encoding::cp437},
        {"carriage returns alone end lines",
         "old\rmac\r\rfile",
         {"old", "mac", "", "file"},
         text::Encoding::utf8},
        {"an empty file has no lines", "", {}, text::Encoding::utf8},
    };
    for (const Case& c : cases) {
        const text::TextFile file = text::convert_text_file("notes.txt", c.bytes);
        EXPECT_TRUE(file.parsed.ok()) << c.what;
        EXPECT_EQ(file.parsed.line_list(), c.lines) << c.what;
        EXPECT_EQ(file.encoding, c.encoding) << c.what;
    }
}

TEST(ConvertTextFile, TheSummarySaysWhatChangedAndWhere) {
    const text::TextFile changed = text::convert_text_file(
        "notes.txt", "caf\u00E9 \u2014 ok\n\u00E3\u0141 \u20AC\n" + std::string(100, 'x') + "\n");
    EXPECT_EQ(text::change_summary(changed),
              "doxview: notes.txt: 3 characters replaced by their plain forms, 1 character shown "
              "as ?, 1 line wrapped\n"
              "notes.txt:1:6: character U+2014 (\u2014) written as -\n"
              "notes.txt:2:1: character U+00E3 (\u00E3) written as a\n"
              "notes.txt:2:2: character U+0141 (\u0141) written as L\n");
    EXPECT_EQ(text::change_summary(text::convert_text_file("nfo", "\xDB\xB2\xB1\n")),
              "doxview: nfo: not UTF-8, read as code page 437\n");
    EXPECT_EQ(text::change_summary(text::convert_text_file("plain", "nothing to change\n")), "");
}

TEST_F(TextFileTest, WhatCannotBeReadIsOneLineAndNoText) {
    const std::string binary = write("binary", std::string("ELF\0\0\1", 6));
    const std::string big = folder_ + "/big";
    const int descriptor = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(descriptor, 0);
    // A sparse file reads as zeros without taking the disk.
    ASSERT_EQ(::ftruncate(descriptor, static_cast<off_t>(text::kMaxTextFileBytes) + 1), 0);
    ::close(descriptor);
    const std::string unreadable = write("unreadable", "secret\n");
    ::chmod(unreadable.c_str(), 0);
    struct Case {
        std::string path;
        std::string error;
    };
    std::vector<Case> cases = {
        {folder_ + "/missing", "cannot read " + folder_ + "/missing: No such file or directory"},
        {folder_, "cannot read " + folder_ + ": Is a directory"},
        {binary, binary + ": a binary file (it holds NUL bytes), not a text"},
        {big, big + ": over 256 MiB; doxview reads texts of up to 256 MiB"},
        // Binary at its first block, not read on to the limit.
        {"/dev/zero", "/dev/zero: a binary file (it holds NUL bytes), not a text"},
    };
    // Root reads every file whatever its permissions say.
    if (::geteuid() != 0) {
        cases.push_back({unreadable, "cannot read " + unreadable + ": Permission denied"});
    }
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(text::read_text_file(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }

    std::filesystem::remove(big);

    std::string error;
    const auto read = text::read_text_file(write("good", "good\n"), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->parsed.line_list(), std::vector<std::string>{"good"});
}

}  // namespace
