/*
 * Checks how raw bytes become rows in a PC code page: the guess of the encoding, the choice of the
 * code page, folding, wrapping, the summary of changes, and the refusals of what cannot be read.
 * Three of the four tests are tables run through one loop, where a label or path names the failing
 * case. The conversion tests work in memory; only the reading test writes files, through its
 * fixture. Expected rows are code page bytes, except in the encoding test, which turns the first
 * row back into UTF-8 before comparing.
 */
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
    // The stream is a temporary, so the file is flushed and closed at the end of that statement
    // and a reader given the returned path finds all the bytes. Binary mode keeps line ends as
    // they are given.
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
    // The first row comes out 76 characters long, its dash already folded to one character; with "
    // ending" it would be 83. The line breaks at that space, and the space is in neither row.
    const std::string long_line =
        "One paragraph written as a single line, the way a word "
        "processor saves it, \u2014 ending here.";
    // The expected rows spell out code page bytes: in 858, 0xC6 is ã and 0xD5 is €. The literal is
    // split after \xD5 because a hex escape would take the digit 5 that follows into itself. Two
    // carriage returns in a row give an empty row, while an empty file gives no row at all.
    const std::vector<Case> cases = {
        // ã and € choose code page 858, which holds them both.
        {"UTF-8 folded and wrapped",
         "\u201CS\u00E3o Paulo\u201D \u20AC5\n" + long_line + "\n",
         {"\"S\xC6o Paulo\" \xD5"
          "5",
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
         "\xDB caf\x82",
         {"\xDB caf\x82"},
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
    // In code page 437, as --codepage 437 asks, ã and € are not held.
    const text::TextFile changed = text::convert_text_file(
        "notes.txt", "caf\u00E9 \u2014 ok\n\u00E3\u0141 \u20AC\n" + std::string(100, 'x') + "\n",
        {"", 437});
    // The é is in code page 437, so it is not counted. The three replaced characters are the dash,
    // ã and Ł; the € is the one shown as ?, and it gets no line of its own. Columns count
    // characters, not bytes: the dash is at column 6, though the two-byte é before it puts it at
    // the seventh byte.
    EXPECT_EQ(text::change_summary(changed),
              "doxview: notes.txt: 3 characters replaced by their plain forms, 1 character shown "
              "as ?, 1 line wrapped\n"
              "notes.txt:1:6: character U+2014 (\u2014) written as -\n"
              "notes.txt:2:1: character U+00E3 (\u00E3) written as a\n"
              "notes.txt:2:2: character U+0141 (\u0141) written as L\n");
    // Chosen for its text, the code page keeps them and says which it is.
    EXPECT_EQ(text::change_summary(text::convert_text_file("notes.txt", "S\u00E3o 5\u20AC\n")),
              "doxview: notes.txt: shown in code page 858\n");
    EXPECT_EQ(text::change_summary(text::convert_text_file("nfo", "\xDB\xB2\xB1\n")),
              "doxview: nfo: not UTF-8, read as code page 437\n");
    // With nothing to tell, the summary is empty, without even a heading line.
    EXPECT_EQ(text::change_summary(text::convert_text_file("plain", "nothing to change\n")), "");
}

TEST_F(TextFileTest, WhatCannotBeReadIsOneLineAndNoText) {
    // The length is given because a string built from the literal alone would stop at the first
    // NUL, leaving "ELF", which is plain text.
    const std::string binary = write("binary", std::string("ELF\0\0\1", 6));
    // One byte over the limit is the smallest size to be refused. The file is all NUL bytes as
    // well, so the message about its size shows that the size is judged before the content.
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
        // Declared anew for each case, so a message left by an earlier path cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(text::read_text_file(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }

    std::filesystem::remove(big);

    std::string error;
    // A readable file from the same folder gives a text, so the refusals above come from the files
    // themselves and not from the folder or the reader.
    const auto read = text::read_text_file(write("good", "good\n"), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->parsed.line_list(), std::vector<std::string>{"good"});
}

}  // namespace

namespace {

// Text files that are not UTF-8 are told by their bytes: a PC text by its
// box drawing, the rest by libuchardet, then converted; each is shown in
// the code page that holds its letters. --encoding and --codepage say
// otherwise.
TEST(ConvertTextFile, EncodingsAndCodePagesAreToldFromTheBytes) {
    struct Case {
        std::string what;
        std::string bytes;
        text::ReadOptions options;
        std::string encoding;
        int code_page;
        std::string first_line_utf8;
    };
    // The literals are split after \xFC and \xDF because the letters b and e that follow are hex
    // digits and would be taken into the escape.
    const std::string latin1 =
        "Caf\xE9 cr\xE8me \xA9 2024, na\xEFve \xFC"
        "ber die Stra\xDF"
        "e, S\xE3o Jo\xE3o\n";
    const std::string koi8 =
        "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2! \xFA\xC4\xC5\xD3\xD8 \xCC\xC5\xD6\xC9\xD4 "
        "\xCB\xCC\xC0\xDE \xCF\xD4 \xC4\xD7\xC5\xD2\xC9.\n";
    // In Latin-1 the same bytes are letters and signs such as É, Í and », so this text has a
    // second plausible reading that the guess must turn down.
    const std::string nfo =
        "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n\xBA RELEASE \xBA\n"
        "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n";
    // ISO-8859-15 differs from ISO-8859-1 in eight positions, none of them used by this sample, so
    // the override changes the name told but not the letters. Code page 855 likewise holds the
    // Cyrillic letters that 866 does, so that override changes only the number.
    const std::vector<Case> cases = {
        {"Latin-1",
         latin1,
         {},
         "ISO-8859-1",
         850,
         "Café crème © 2024, naïve über die Straße, São João"},
        {"KOI8-R", koi8, {}, "KOI8-R", 866, "Привет, мир! Здесь лежит ключ от двери."},
        {"a PC .nfo keeps its box drawing", nfo, {}, "IBM437", 437, "╔════════╗"},
        {"--encoding overrides the guess",
         latin1,
         {"ISO-8859-15", 0},
         "ISO-8859-15",
         850,
         "Café crème © 2024, naïve über die Straße, São João"},
        {"--codepage overrides the choice",
         koi8,
         {"", 855},
         "KOI8-R",
         855,
         "Привет, мир! Здесь лежит ключ от двери."},
        {"UTF-8 Greek", "Καλημέρα κόσμε\n", {}, "UTF-8", 737, "Καλημέρα κόσμε"},
        {"Windows-1251",
         "\xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 \xEC\xFF\xE3\xEA\xE8\xF5 "
         "\xF4\xF0\xE0\xED\xF6\xF3\xE7\xF1\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA, \xE4\xE0 "
         "\xE2\xFB\xEF\xE5\xE9 \xF7\xE0\xFE.\n",
         {},
         "WINDOWS-1251",
         866,
         "Съешь же ещё этих мягких французских булок, да выпей чаю."},
        {"ISO 8859-7",
         "\xCE\xE5\xF3\xEA\xE5\xF0\xDC\xE6\xF9 \xF4\xE7\xED \xF8\xF5\xF7\xEF\xF6\xE8\xFC\xF1\xE1 "
         "\xE2\xE4\xE5\xEB\xF5\xE3\xEC\xDF\xE1, \xEA\xE1\xEB\xE7\xEC\xDD\xF1\xE1 "
         "\xEA\xFC\xF3\xEC\xE5.\n",
         {},
         "ISO-8859-7",
         737,
         "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία, καλημέρα κόσμε."},
    };
    for (const Case& c : cases) {
        const text::TextFile file = text::convert_text_file("f", c.bytes, c.options);
        EXPECT_EQ(file.encoding_name, c.encoding) << c.what;
        EXPECT_EQ(file.code_page, c.code_page) << c.what;
        ASSERT_TRUE(file.parsed.ok()) << c.what;
        // Row 0 is read next, so a text without rows has to end the test here.
        ASSERT_GT(file.parsed.line_count(), 0U) << c.what;
        // The row is decoded with the code page the conversion reports, so a row written in one
        // code page and labelled with another shows up as wrong letters. The decoded text ends in
        // a line feed, which the expected line lacks.
        EXPECT_EQ(text::lines_to_utf8({std::string(file.parsed.line(0))}, file.code_page),
                  c.first_line_utf8 + "\n")
            << c.what;
    }
    EXPECT_TRUE(text::known_encoding("WINDOWS-1251"));
    EXPECT_FALSE(text::known_encoding("NO-SUCH-ENCODING"));
    EXPECT_EQ(text::change_summary(text::convert_text_file("koi8.txt", koi8)),
              "doxview: koi8.txt: read as KOI8-R, shown in code page 866\n");
}

}  // namespace
