/*
 * Checks how text input becomes code page 437 lines: which texts are taken, how faults and changes
 * are worded and placed, and what the folding, punctuation, wrapping and limit options do. Most
 * tests list inputs with their expected lines or faults and hand them to expect_lines or
 * expect_faults, which run text::parse_text and compare the outcome. The TextConverter tests feed
 * the same kind of input in pieces and demand the result that parse_text gives for the whole.
 * Helpers turn results into printable strings, so that a failed comparison can be read directly.
 */
#include "text/intake.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/plain_forms.h"
#include "text/unicode_names.h"

namespace {

using text::Encoding;
using text::IntakeOptions;

// The backslash is escaped along with control and high bytes, so an escape in the output cannot be
// confused with the same characters standing in the input.
std::string printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative and print as a long run of F
        // digits; the cast gives its value from 0 to 255.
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
std::string faults(const text::ParsedText& parsed) {
    // Faults past the reporting limit are not in this string; tests that go beyond it check
    // unreported_errors as well.
    std::string out;
    for (const text::TextError& error : parsed.errors) {
        out += text::format_error("doc.txt", error) + "\n";
    }
    return out;
}

// Changes are what a conversion altered and still accepted, such as a folded letter or a wrapped
// line; they use the same place and message format as faults.
std::string changes(const text::ParsedText& parsed) {
    std::string out;
    for (const text::TextError& change : parsed.changes) {
        out += text::format_error("doc.txt", change) + "\n";
    }
    return out;
}

// The input bytes are taken as code page characters and not as UTF-8, so there is no decoding that
// could fail.
IntakeOptions cp437() {
    IntakeOptions options;
    options.encoding = Encoding::cp437;
    return options;
}

// Folding also brings in the plain punctuation forms, so tests using this need not set
// ascii_punctuation.
IntakeOptions folding() {
    IntakeOptions options;
    options.fold = true;
    return options;
}

// Only wrapping is turned on: a character that the code page lacks is still a fault here.
IntakeOptions wrapping() {
    IntakeOptions options;
    options.wrap = true;
    return options;
}

// A text that should be taken: its lines, or the faults when it is not.
struct Accepted {
    std::string input;
    std::vector<std::string> lines;
};

// Both checks are EXPECT_, so one bad case does not hide those after it, and each failure shows
// its input in escaped form.
void expect_lines(const std::vector<Accepted>& cases, const IntakeOptions& options) {
    for (const Accepted& c : cases) {
        const auto parsed = text::parse_text(c.input, options);
        EXPECT_TRUE(parsed.ok()) << "input: " << printable(c.input) << "\n" << faults(parsed);
        EXPECT_EQ(parsed.line_list(), c.lines) << "input: " << printable(c.input);
    }
}

// A text that should be refused, and its faults, each "LINE:COLUMN: message".
struct Refused {
    std::string input;
    std::string faults;
};

// The expected faults leave out the file name, and the whole list is compared as one string, so a
// missing, extra or misplaced fault fails the case.
void expect_faults(const std::vector<Refused>& cases, const IntakeOptions& options) {
    for (const Refused& c : cases) {
        const auto parsed = text::parse_text(c.input, options);
        std::string expected;
        // Puts the file name before each expected line. Without a final line feed, find gives npos
        // and substr stops at the end of the string; a final line feed adds no empty entry.
        for (std::size_t at = 0; at < c.faults.size();) {
            const std::size_t end = c.faults.find('\n', at);
            expected += "doc.txt:" + c.faults.substr(at, end - at) + "\n";
            at = end == std::string::npos ? c.faults.size() : end + 1;
        }
        EXPECT_EQ(faults(parsed), expected) << "input: " << printable(c.input);
    }
}

TEST(ParseText, AcceptedTextBecomesCodePage437Lines) {
    // Each of these letters is two bytes in UTF-8, 158 bytes in all. With the "!" they fill
    // exactly 80 columns, so a width measured in bytes would wrongly refuse the line.
    std::string accents;
    for (int i = 0; i < 79; ++i) {
        accents += "\u00E9";
    }
    // A final line feed ends a line and starts no new one: "one" and "one\n" both give one line,
    // while "\n" gives one empty line and "" gives none. Tabs run to the next multiple of 8, so 72
    // letters and a tab just fill 80 columns. The literal is split after \xFF because the b of
    // "break" would be read as another hex digit.
    expect_lines(
        {
            {"", {}},
            {"one", {"one"}},
            {"one\n", {"one"}},
            {"\n", {""}},
            {"\n\n", {"", ""}},
            {"a\n\nb", {"a", "", "b"}},
            {"dos\r\nends\r\n", {"dos", "ends"}},
            {"mixed\r\nends\nhere", {"mixed", "ends", "here"}},
            {"\tx", {"        x"}},
            {"abc\tx\ty", {"abc     x       y"}},
            {"1234567\t|", {"1234567 |"}},
            {"12345678\t|", {"12345678        |"}},
            {std::string(72, 'a') + "\t", {std::string(72, 'a') + std::string(8, ' ')}},
            {std::string(80, 'x'), {std::string(80, 'x')}},
            {"\u250C\u2500\u2510\u2502\u2514\u2518", {"\xDA\xC4\xBF\xB3\xC0\xD9"}},
            {"\u00C4rger caf\u00E9 \u00BD \u00DF \u2591", {"\x8Erger caf\x82 \xAB \xE1 \xB0"}},
            {"no\u00A0break",
             {"no\xFF"
              "break"}},
            {"\xEF\xBB\xBFmarked", {"marked"}},
            // An accented letter takes one column, whatever its UTF-8 length.
            {accents + "!", {std::string(79, '\x82') + "!"}},
            // Decomposed letters, as macOS writes file names and some editors
            // text, are composed first: e and a combining acute are one
            // column, code page 437's 130.
            {"cafe\u0301 A\u030Angstro\u0308m", {"caf\x82 \x8Fngstr\x94m"}},
            {std::string(79, 'e') + "e\u0301", {std::string(79, 'e') + "\x82"}},
        },
        {});
    // In code page input the three bytes of a UTF-8 byte order mark are ordinary characters and
    // stay, and nothing is composed. CR LF still ends a line.
    expect_lines({{"\xC4\xB3 \x80\xFF\r\n", {"\xC4\xB3 \x80\xFF"}},
                  {"\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
                  {"e\xCC\x81", {"e\xCC\x81"}}},
                 cp437());
}

TEST(ParseText, FaultsAreNamedInPlainWordsWithLineAndColumn) {
    // Built by count, since a NUL in a plain literal would end the string there.
    const std::string nul(1, '\0');
    // Columns count characters and not bytes: after two accented letters, four bytes, the control
    // character is at column 3. A tab moves the width on by what it expands to, so 80 letters and
    // a tab make 88 columns. Broken UTF-8 is reported byte by byte, each bad byte taking a column,
    // as the cut sequence at columns 5 and 6 shows.
    expect_faults(
        {
            {std::string(81, 'a'),
             "1:81: line is 81 columns; a line holds at most 80 (--wrap wraps it)"},
            {"ok\n" + std::string(80, 'a') + "\t",
             "2:81: line is 88 columns once its tab is expanded to 8-column stops; a line holds "
             "at most 80 (--wrap wraps it)"},
            {"\t\t\tThe text of this line starts three tab stops in and goes on rather long.",
             "1:81: line is 96 columns once its 3 tabs are expanded to 8-column stops; a line "
             "holds at most 80 (--wrap wraps it)"},
            {"a\x07z", "1:2: control character U+0007 BELL; a line cannot hold one"},
            {"a\x7F", "1:2: control character U+007F DELETE; a line cannot hold one"},
            {"\x1B[31m", "1:1: control character U+001B ESCAPE; a line cannot hold one"},
            {"next\xC2\x85line",
             "1:5: control character U+0085 NEXT LINE (NEL); a line cannot hold one"},
            {"\u00E9\u00E9\x01",
             "1:3: control character U+0001 START OF HEADING; a line cannot hold one"},
            {"a\nb\nc\x02", "3:2: control character U+0002 START OF TEXT; a line cannot hold one"},
            {"old mac\rline",
             "1:8: carriage return without a line feed (control character U+000D)"},
            {"ab" + nul + "c", "1:3: NUL byte; a line cannot hold one"},
            {"x\xFF", "1:2: invalid UTF-8 (byte 0xFF)"},
            {"latin1 caf\xE9!", "1:11: invalid UTF-8 (byte 0xE9)"},
            {"cut \xE2\x94", "1:5: invalid UTF-8 (byte 0xE2)\n1:6: invalid UTF-8 (byte 0x94)"},
            {"\xC0\xAF", "1:1: invalid UTF-8 (byte 0xC0)\n1:2: invalid UTF-8 (byte 0xAF)"},
            {"\xED\xA0\x80",
             "1:1: invalid UTF-8 (byte 0xED)\n1:2: invalid UTF-8 (byte 0xA0)\n"
             "1:3: invalid UTF-8 (byte 0x80)"},
            {"price 5\u20AC",
             "1:8: character U+20AC (\u20AC) is not in code page 437; code page 858 has it "
             "(--codepage auto)"},
            {"\U0001F600", "1:1: character U+1F600 (\U0001F600) is not in code page 437"},
            {"\u263A",
             "1:1: character U+263A (\u263A) cannot be shown (code page 437 holds it only as a "
             "control code)"},
            // Punctuation a word processor types, and letters with accents
            // code page 437 lacks, are refused with the way out.
            {"well\u2014no",
             "1:5: character U+2014 (\u2014) is not in code page 437; --ascii-punctuation writes "
             "it as -"},
            {"\u2022 item",
             "1:1: character U+2022 (\u2022) cannot be shown (code page 437 holds it only as a "
             "control code); --ascii-punctuation writes it as *"},
            {"S\u00E3o Paulo",
             "1:2: character U+00E3 (\u00E3) is not in code page 437; code pages 850, 857 and "
             "860 have it (--codepage auto); --fold writes it as a"},
            {"\u0141\u00F3d\u017A",
             "1:1: character U+0141 (\u0141) is not in code page 437; code pages 775 and 852 have "
             "it (--codepage auto); --fold writes it as L\n"
             "1:4: character U+017A (\u017A) is not in code page 437; code pages 775 and 852 have "
             "it (--codepage auto); --fold writes it as z"},
            {"\u01D8",
             "1:1: character U+01D8 (\u01D8) is not in code page 437; --fold writes it as \u00FC"},
            // What cannot be seen is named, not shown.
            {"q\u0303",
             "1:2: combining accent U+0303 COMBINING TILDE is not in code page 437; --fold drops "
             "it"},
            {"zero\u200Bwidth",
             "1:5: invisible character U+200B ZERO WIDTH SPACE is not in code page 437; --fold "
             "drops it"},
            {"soft\u00ADhyphen",
             "1:5: invisible character U+00AD SOFT HYPHEN is not in code page 437; --fold drops "
             "it"},
            {"em\u2003space",
             "1:3: space character U+2003 EM SPACE is not in code page 437; --fold writes it as a "
             "space"},
            {"thin\u2009space",
             "1:5: space character U+2009 THIN SPACE is not in code page 437; "
             "--ascii-punctuation writes it as a space"},
        },
        {});
    // The messages speak of a byte and its hex value here, not of a U+ code point, because this
    // input is not Unicode.
    expect_faults({{"ab\x1B", "1:3: control byte 0x1B ESCAPE; a line cannot hold one"},
                   {"ab\x7F", "1:3: control byte 0x7F DELETE; a line cannot hold one"},
                   {nul, "1:1: NUL byte; a line cannot hold one"}},
                  cp437());
}

TEST(ParseText, EveryFaultOfEveryLineIsListed) {
    // Each character that cannot be shown, in column order with the long
    // line among them, and the lines after a fault are still read.
    const auto several =
        text::parse_text("good\nbell\x07 and \x07 again\x07\n" + std::string(78, 'x') +
                         "\u20AC\u00E3\x01\n" + "\tnul" + std::string(1, '\0') + "\ngood\n");
    EXPECT_EQ(faults(several),
              "doc.txt:2:5: control character U+0007 BELL; a line cannot hold one\n"
              "doc.txt:2:11: control character U+0007 BELL; a line cannot hold one\n"
              "doc.txt:2:18: control character U+0007 BELL; a line cannot hold one\n"
              "doc.txt:3:79: character U+20AC (\u20AC) is not in code page 437; code page 858 has "
              "it (--codepage auto)\n"
              "doc.txt:3:80: character U+00E3 (\u00E3) is not in code page 437; code pages 850, "
              "857 and 860 have it (--codepage auto); --fold writes it "
              "as a\n"
              "doc.txt:3:81: control character U+0001 START OF HEADING; a line cannot hold one\n"
              "doc.txt:3:81: line is 81 columns; a line holds at most 80 (--wrap wraps it)\n"
              "doc.txt:4:12: NUL byte; a line cannot hold one\n");
    // Refused lines count too, so the line numbers of later faults stay right.
    EXPECT_EQ(several.line_count(), 5u);

    // Past 50 faults the rest are only counted, wherever they are.
    std::string many;
    // Three faults a line on 20 lines make 60. The tab takes "tab" to column 8, so they stand in
    // columns 9, 10 and 11.
    for (int line = 0; line < 20; ++line) {
        many += "tab\t\x01\x02\x03\n";
    }
    const auto sixty = text::parse_text(many);
    ASSERT_EQ(sixty.errors.size(), text::kMaxReportedFaults);
    EXPECT_EQ(text::format_error("doc.txt", sixty.errors.back()),
              "doc.txt:17:10: control character U+0002 START OF TEXT; a line cannot hold one");
    EXPECT_EQ(sixty.unreported_errors, 10u);
}

TEST(ParseText, ALineOfManyFaultsKeepsTheFirstAndCountsTheRest) {
    // The width fault takes its place among the control bytes' columns;
    // whatever lies past the first 50 of the whole text is only counted.
    const auto wide = text::parse_text(std::string(70, '\x01') + std::string(30, 'x') + "\n");
    // The 70 control bytes and the width fault make 71. The first 50 are kept, all of them control
    // bytes, and 21 are counted.
    ASSERT_EQ(wide.errors.size(), text::kMaxReportedFaults);
    EXPECT_EQ(text::format_error("doc.txt", wide.errors.back()),
              "doc.txt:1:50: control character U+0001 START OF HEADING; a line cannot hold one");
    EXPECT_EQ(wide.unreported_errors, 21u);
    const auto late = text::parse_text("ok\n" + std::string(48, '\x02') + std::string(32, 'x') +
                                       std::string(5, '\x02') + "\nend\x03\n");
    ASSERT_EQ(late.errors.size(), text::kMaxReportedFaults);
    EXPECT_EQ(text::format_error("doc.txt", late.errors[48]),
              "doc.txt:2:81: control character U+0002 START OF TEXT; a line cannot hold one");
    EXPECT_EQ(text::format_error("doc.txt", late.errors[49]),
              "doc.txt:2:81: line is 85 columns; a line holds at most 80 (--wrap wraps it)");
    EXPECT_EQ(late.unreported_errors, 5u);
}

TEST(ParseText, CarriageReturnsAloneEndLinesBesideLineFeeds) {
    // With this option a lone carriage return ends a line instead of being a fault, but CR LF must
    // still count as one end: "\r\r\n\r" gives three empty lines, not four.
    IntakeOptions options;
    options.carriage_return_ends_line = true;
    expect_lines({{"a\rb\rc\nd\r\ne\r", {"a", "b", "c", "d", "e"}},
                  {"\r\r\n\r", {"", "", ""}},
                  {"one\rtwo", {"one", "two"}},
                  {"x\n\n\ry\r\r\nz", {"x", "", "", "y", "", "z"}}},
                 options);
}

TEST(ParseText, AWrappedLineOfAnyLengthKeepsEveryWordInOrder) {
    // One line of thousands of words, indented: every row fits, the rows
    // after the first keep the indentation, and no word is lost or split.
    std::string line = "    ";
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i) {
        // Word lengths run from 1 to 13, far below a row's width, so no word has to be broken. The
        // letter changes from word to word, so a lost or swapped neighbour shows in the
        // comparison.
        words.push_back(
            std::string(static_cast<std::size_t>(1 + i % 13), static_cast<char>('a' + i % 26)));
        // Every seventh word is followed by three spaces, so that some rows may break within a run
        // of spaces and not at a single one.
        line += words.back() + (i % 7 == 0 ? "   " : " ");
    }
    const auto parsed = text::parse_text(line, wrapping());
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    std::vector<std::string> found;
    for (const std::string& row : parsed.line_list()) {
        EXPECT_LE(row.size(), 80u);
        EXPECT_EQ(row.substr(0, 4), "    ");
        // Splits the row at runs of spaces. The last word has no space after it: end is then npos,
        // substr takes the rest, and the loop stops.
        for (std::size_t at = row.find_first_not_of(' '); at != std::string::npos;) {
            const std::size_t end = row.find(' ', at);
            found.push_back(row.substr(at, end - at));
            at = end == std::string::npos ? end : row.find_first_not_of(' ', end);
        }
    }
    // Comparing whole lists catches words that are lost, doubled, split or out of order.
    EXPECT_EQ(found, words);
}

TEST(ParseText, LineCountStopsAtItsLimit) {
    // Line feeds alone make this many empty lines, exactly the limit, which must still be
    // accepted.
    const std::string most(text::kMaxBlockLines, '\n');
    const auto fitting = text::parse_text(most);
    EXPECT_TRUE(fitting.ok()) << faults(fitting);
    EXPECT_EQ(fitting.line_count(), text::kMaxBlockLines);

    // The line past the limit is a fault whether it is empty with a line feed or has text and no
    // line end.
    for (const std::string& extra : {std::string("\n"), std::string("last")}) {
        const auto parsed = text::parse_text(most + extra);
        EXPECT_EQ(faults(parsed),
                  "doc.txt:32768:1: more than 32,767 lines; a document holds at most 32,767\n")
            << "extra line: " << printable(extra);
    }
    // Rows made by wrapping count as lines.
    IntakeOptions three = wrapping();
    three.max_lines = 3;
    EXPECT_EQ(faults(text::parse_text("a\n" + std::string(100, 'b') + "\nc\n", three)),
              "doc.txt:3:1: more than 3 lines; a document holds at most 3\n");
    // So does the size the lines take once tabs are expanded.
    IntakeOptions small;
    // The second line grows to 9 characters when its tab is expanded. With the first line's 2 that
    // makes 11, so the expected fault at a limit of 12 means that the count takes in more than the
    // characters themselves.
    small.max_bytes = 12;
    EXPECT_EQ(faults(text::parse_text("ab\n\tx\n", small)),
              "doc.txt:2:1: the lines take more than 12 bytes once converted; a document holds "
              "no more\n");
}

TEST(ParseText, AsciiPunctuationReplacesWhatCodePage437Lacks) {
    IntakeOptions options;
    options.ascii_punctuation = true;
    // Several marks fall together on one plain form: the different dashes and the minus sign all
    // become "-". The last case guards the other side, that what the code page already holds is
    // not replaced.
    expect_lines({{"a\u2012b\u2013c\u2014d\u2010e\u2011f", {"a-b-c-d-e-f"}},
                  {"\u2015 5\u22123", {"- 5-3"}},
                  {"\u201Cq\u201D \u201Elow\u201C \u201Fr\u201D", {"\"q\" \"low\" \"r\""}},
                  {"\u2018s\u2019 \u201Ax\u2019 \u201By\u2019", {"'s' 'x' 'y'"}},
                  {"\u2039a\u203A", {"<a>"}},
                  {"so\u2026", {"so..."}},
                  {"\u2022 one", {"* one"}},
                  {"1\u20072\u20093\u200A4\u202F5", {"1 2 3 4 5"}},
                  // Code page 437 has these: they stay what they are.
                  {"\u00A0\u00B7\u2219", {"\xFF\xFA\xF9"}}},
                 options);
    // Width is measured after replacement: 78 letters and an ellipsis of three dots make 81
    // columns. This option changes punctuation only, so an accented letter is still refused and
    // the message points to --fold.
    expect_faults(
        {// An ellipsis takes three columns.
         {std::string(78, 'x') + "\u2026",
          "1:81: line is 81 columns; a line holds at most 80 (--wrap wraps it)"},
         {"\u20AC",
          "1:1: character U+20AC (\u20AC) is not in code page 437; code page 858 has it "
          "(--codepage auto)"},
         {"\u00E3",
          "1:1: character U+00E3 (\u00E3) is not in code page 437; code pages 850, 857 and "
          "860 have it (--codepage auto); --fold "
          "writes it as a"}},
        options);
}

TEST(ParseText, FoldWritesEachMissingCharacterInItsClosestForm) {
    // An accent is dropped only as far as needed: U+01D8 has two and becomes the u with diaeresis
    // that the code page holds, while a tilde on an "a" goes altogether. Literals are split after
    // \xA2 because the "d" that follows is a hex digit.
    expect_lines(
        {
            {"S\u00E3o Paulo, \u0141\u00F3d\u017A, Ko\u0161ice",
             {"Sao Paulo, L\xA2"
              "dz, Kosice"}},
            {"\u0141\u0142\u00D8\u00F8\u0110\u0111\u0152\u0153\u00DE\u00FE\u0131",
             {"LlOoDdOEoeThthi"}},
            // What code page 437 has stays, and of several accents the
            // letter keeps those it can show.
            {"\u00E9 \u00C6 \u00DF \u00C5 \u00F1", {"\x82 \x92 \xE1 \x8F \xA4"}},
            {"\u01D8 \u01FE", {"\x81 O"}},
            // Decomposed letters fold the same as composed ones.
            {"a\u0303 z\u0301 q\u0303", {"a z q"}},
            // Ligatures, full-width and superscript forms, invisible
            // characters; fold implies the plain punctuation.
            {"\uFB01ne \uFF21 x\u00B3 soft\u00ADhy\u200Bphen \u2014 \u201Cok\u201D",
             {"fine A x3 softhyphen - \"ok\""}},
        },
        folding());
    // Folding does not accept everything: a character without a closest form remains a fault, and
    // the line is read on to find the next one.
    expect_faults({{"5\u20AC \U0001F600",
                    "1:2: character U+20AC (\u20AC) is not in code page 437; code page 858 has it "
                    "(--codepage auto)\n"
                    "1:4: character U+1F600 (\U0001F600) is not in code page 437"}},
                  folding());

    // Three characters are changed and counted. The final accented letter is in the code page, so
    // it adds neither to the count nor to the list of changes.
    const auto counted = text::parse_text("\u00E3\u0141\u2014 ok \u00E9", folding());
    EXPECT_EQ(counted.replaced_characters, 3u);
    EXPECT_EQ(changes(counted),
              "doc.txt:1:1: character U+00E3 (\u00E3) written as a\n"
              "doc.txt:1:2: character U+0141 (\u0141) written as L\n"
              "doc.txt:1:3: character U+2014 (\u2014) written as -\n");
}

TEST(ParseText, WrapBreaksLongLinesAtTheLastSpaceThatFits) {
    // Leaves five columns free in a row of 80, so a space and a word of up to four letters still
    // fit and a longer word moves down.
    const std::string a75(75, 'a');
    // In the first indented case 6 + 69 + 5 columns fill a row exactly, and the next row holds 74
    // letters beside its indentation. An indentation of 65 would leave only 15 columns for text,
    // under the minimum of 20, so the second row starts at the margin.
    expect_lines(
        {
            {a75 + " bbbbbbbbbb", {a75, "bbbbbbbbbb"}},
            // The spaces at the break go; a space in column 81 ends a full row.
            {a75 + "    bb", {a75, "bb"}},
            {std::string(80, 'a') + " b", {std::string(80, 'a'), "b"}},
            // The rows after the first keep the line's indentation...
            {"      " + std::string(69, 'x') + " tail " + std::string(76, 'y'),
             {"      " + std::string(69, 'x') + " tail", "      " + std::string(74, 'y'),
              "      yy"}},
            {"\t" + std::string(70, 'x') + " tail",
             {"        " + std::string(70, 'x'), "        tail"}},
            // ...unless it leaves fewer than 20 columns.
            {std::string(65, ' ') + std::string(10, 'x') + " " + std::string(10, 'y'),
             {std::string(65, ' ') + std::string(10, 'x'), std::string(10, 'y')}},
            // A word longer than a row is broken, never lost.
            {std::string(170, 'z'),
             {std::string(80, 'z'), std::string(80, 'z'), std::string(10, 'z')}},
            {"  " + std::string(100, 'q'),
             {"  " + std::string(78, 'q'), "  " + std::string(22, 'q')}},
            // Spaces past column 80 add no empty row.
            {std::string(80, 'a') + "     ", {std::string(80, 'a')}},
            {std::string(80, 'a'), {std::string(80, 'a')}},
        },
        wrapping());

    // 8 + 75 + 4 columns make 87. Even the long word does not fit beside the indentation, so it is
    // broken after 72 letters, and its last three share the second row with "end".
    const auto counted = text::parse_text("short\n\t" + a75 + " end\n", wrapping());
    // Counts source lines that were wrapped, not the rows they became.
    EXPECT_EQ(counted.wrapped_lines, 1u);
    EXPECT_EQ(changes(counted),
              "doc.txt:2:81: line is 87 columns once its tab is expanded to 8-column stops, "
              "wrapped onto 2 rows\n");
}

// Each row that goes on with a wrapped line is recorded with how it joins
// the line: at a space or inside a word, and with the indentation it was
// given; joined so, the rows give the line back.
TEST(ParseText, WrappedRowsRecordHowTheyJoinTheirLine) {
    // Rows count from 0 over the whole output: with "first" as row 0 and the long line starting in
    // row 1, its continuation is row 2. The joint is 1 at a space and 0 inside a word.
    struct Joint {
        std::uint32_t row;
        int indent;
        int at_space;
    };
    struct Case {
        const char* what;
        std::string source;
        std::vector<Joint> joints;
    };
    const std::string a75(75, 'a');
    const std::string a79(79, 'a');
    // The indented case has both kinds of joint on one line: a break after "tail", then one inside
    // the long run of y. The last case checks that rows made by an earlier wrap shift the row
    // number of a later one, from 1 to 4.
    const std::vector<Case> cases = {
        {"no wrap", "short\nlines\n", {}},
        {"at a space", "first\n" + a75 + "    bb\nlast\n", {{2, 0, 1}}},
        {"inside a word", std::string(170, 'z') + "\n", {{1, 0, 0}, {2, 0, 0}}},
        {"indented",
         "      " + std::string(69, 'x') + " tail " + std::string(76, 'y') + "\n",
         {{1, 6, 1}, {2, 6, 0}}},
        {"two wrapped lines", a79 + " b\nx\n" + a79 + " c\n", {{1, 0, 1}, {4, 0, 1}}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const text::ParsedText parsed = text::parse_text(row.source, wrapping());
        // An ASSERT_, because the loop below indexes continuations by the expected count.
        ASSERT_EQ(parsed.continuations.size(), row.joints.size());
        for (std::size_t i = 0; i < row.joints.size(); ++i) {
            EXPECT_EQ(parsed.continuations[i].row, row.joints[i].row) << i;
            EXPECT_EQ(parsed.continuations[i].indent, row.joints[i].indent) << i;
            EXPECT_EQ(parsed.continuations[i].at_space, row.joints[i].at_space) << i;
        }
    }
}

TEST(ParseText, ShownRefusedCharactersBecomeQuestionMarks) {
    IntakeOptions options;
    options.fold = true;
    options.wrap = true;
    options.show_refused = true;
    options.carriage_return_ends_line = true;
    // The input mixes three outcomes: the euro sign and the bell have no form even with folding
    // and are shown as ?, one accented letter is held as it is, and another is folded.
    const auto parsed = text::parse_text("5\u20AC\x07 caf\u00E9 S\u00E3o\rold mac\r\nend", options);
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    EXPECT_EQ(parsed.line_list(), (std::vector<std::string>{"5?? caf\x82 Sao", "old mac", "end"}));
    // Question marks and folds are counted apart, so a letter written in a simpler form is not
    // reported as unknown.
    EXPECT_EQ(parsed.unknown_characters, 2u);
    EXPECT_EQ(parsed.replaced_characters, 1u);
    EXPECT_EQ(changes(parsed),
              "doc.txt:1:2: character U+20AC (\u20AC) shown as ?\n"
              "doc.txt:1:3: control character U+0007 BELL shown as ?\n"
              "doc.txt:1:11: character U+00E3 (\u00E3) written as a\n");
}

TEST(ParseText, AWordProcessorsTextPacksAsWritten) {
    // Curly quotes, dashes, an ellipsis, accents typed and decomposed, a
    // tab-indented list and paragraphs written as one long line each.
    const std::string typed =
        "\u201CCaf\u00E9 Society\u201D \u2014 notes\n"
        "\n"
        "It\u2019s the story of Zo\u00EB and Ren\u0065\u0301e, who met in \u0141\u00F3d\u017A "
        "one winter\u2026 and then, after a year of letters in three languages, in S\u00E3o "
        "Paulo.\n"
        "\t\u2022 first point\n"
        "\t\u2022 second point, which is long enough that it wraps past the end of its row "
        "onto the next\n";
    // Folding supplies the plain quotes, dashes and bullets, and wrapping handles the one-line
    // paragraphs; with either missing this text would be refused.
    IntakeOptions options = folding();
    options.wrap = true;
    const auto parsed = text::parse_text(typed, options);
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    // The first paragraph row fills its 80 columns exactly, the ellipsis counting as three. The
    // wrapped list item goes on under its bullet, not under its text, since only the leading
    // spaces count as indentation.
    EXPECT_EQ(text::lines_to_utf8(parsed.line_list()),
              "\"Caf\u00E9 Society\" - notes\n"
              "\n"
              "It's the story of Zo\u00EB and Ren\u00E9e, who met in L\u00F3dz one winter... and "
              "then, after a\n"
              "year of letters in three languages, in Sao Paulo.\n"
              "        * first point\n"
              "        * second point, which is long enough that it wraps past the end of its\n"
              "        row onto the next\n");
}

TEST(UnicodeNames, TheTableHoldsWhatTheMessagesName) {
    // With value_or a name that is not in the table fails as a comparison with "" and does not
    // stop the test by reading an empty optional.
    EXPECT_EQ(text::unicode_name(0x0301).value_or(""), "COMBINING ACUTE ACCENT");
    EXPECT_EQ(text::unicode_name(0xFEFF).value_or(""), "ZERO WIDTH NO-BREAK SPACE");
    EXPECT_EQ(text::unicode_name(0x0000).value_or(""), "NULL");
    EXPECT_EQ(text::unicode_name(0x2026).value_or(""), "HORIZONTAL ELLIPSIS");
    // Letters are shown as themselves, so the table leaves them out.
    EXPECT_FALSE(text::unicode_name(0x0041));
    EXPECT_FALSE(text::unicode_name(0x10FFFF));
    // Strictly ascending, so this refuses duplicates as well as entries out of order; anyone
    // adding a name has to put it in its place.
    for (std::size_t i = 1; i < text::kUnicodeNameCount; ++i) {
        ASSERT_LT(text::kUnicodeNames[i - 1].code_point, text::kUnicodeNames[i].code_point);
    }
}

// Everything a conversion gives, in one text to compare: the lines, the
// faults and changes in order, and the counts.
std::string everything(const text::ParsedText& parsed) {
    // Lines pass through printable, so that NULs and high bytes show in a failure. The counts come
    // last, which catches a difference in faults that were only counted.
    std::string out;
    for (std::size_t line = 0; line < parsed.line_count(); ++line) {
        out += printable(std::string(parsed.line(line))) + "\n";
    }
    out += "faults:\n" + faults(parsed) + "changes:\n" + changes(parsed);
    out += std::to_string(parsed.unreported_errors) + " " +
           std::to_string(parsed.replaced_characters) + " " +
           std::to_string(parsed.unknown_characters) + " " + std::to_string(parsed.wrapped_lines);
    return out;
}

// The bytes fed to a converter in pieces of the sizes given in turn (the
// last size repeated), with the rows taken and dropped after every piece.
std::string fed_in_pieces(const std::string& bytes, const IntakeOptions& options,
                          const std::vector<std::size_t>& sizes) {
    // One converter lives through all pieces, because an unfinished line, character or line end
    // has to be carried from one to the next.
    text::TextConverter converter(options);
    text::ParsedText lines;
    const auto take = [&] {
        for (const std::uint32_t start : converter.parsed().starts) {
            // A batch's starts count from its own first byte, so the length gathered so far is
            // added. This has to come before the batch's text is appended, or each start would be
            // too large by that batch's size.
            lines.starts.push_back(static_cast<std::uint32_t>(lines.text.size() + start));
        }
        lines.text += converter.parsed().text;
        // Without this the next call would take the same rows again.
        converter.drop_rows();
    };
    std::size_t at = 0;
    for (std::size_t piece = 0; at < bytes.size(); ++piece) {
        // Given {3, 40}, the first piece has 3 bytes and each later one 40. The list must not be
        // empty, and its last size must not be 0, or the loop would make no progress.
        const std::size_t size = sizes[std::min(piece, sizes.size() - 1)];
        const bool more = converter.feed(std::string_view(bytes).substr(at, size));
        // Rows are taken before the stop is looked at, so those completed by the last accepted
        // piece are not lost.
        take();
        at += size;
        if (!more) {
            break;
        }
    }
    // Closes what is still open at the end of the input, such as a last line without a line feed;
    // its rows are in the batch taken next.
    converter.finish();
    // Rows of one batch start from that batch's first byte.
    text::ParsedText all = converter.take();
    // Fixed before the last batch is appended, for the same reason as in the lambda above.
    const std::size_t base = lines.text.size();
    for (const std::uint32_t start : all.starts) {
        lines.starts.push_back(static_cast<std::uint32_t>(base + start));
    }
    lines.text += all.text;
    // Faults, changes and counts were never dropped and are already complete in this last result.
    // Only its text and starts are replaced, by those joined from all batches.
    all.text = std::move(lines.text);
    all.starts = std::move(lines.starts);
    // The converter's own totals have to include rows that were dropped on the way, so they are
    // checked against the joined result.
    EXPECT_EQ(all.line_count(), converter.line_count());
    EXPECT_EQ(all.text.size(), converter.text_bytes());
    return everything(all);
}

TEST(TextConverter, PiecesOfAnySizeGiveWhatTheWholeTextGives) {
    // Each text cut at every place into two pieces and fed in pieces of
    // 1, 2, 3 and 7 bytes: a line end, CR LF, a byte order mark, a UTF-8
    // character and a combining accent cut in two all end up as in the
    // whole text, faults and changes in order.
    IntakeOptions carriage_returns;
    carriage_returns.carriage_return_ends_line = true;
    IntakeOptions shown = folding();
    shown.wrap = true;
    shown.show_refused = true;
    shown.carriage_return_ends_line = true;
    IntakeOptions few_lines;
    // The limits on lines and bytes must trip at the same place although rows leave the converter
    // after every piece, so the totals cannot be taken from the rows still held.
    few_lines.max_lines = 3;
    IntakeOptions few_bytes;
    few_bytes.max_bytes = 12;
    std::string many_faults;
    // Two faults on each of 30 lines make 60, so the limit of 50 is crossed in the middle of the
    // feeding and 10 must end up as counted only.
    for (int i = 0; i < 30; ++i) {
        many_faults += "x\x01y\x02\n";
    }
    // Inputs with a NUL are built with their length, 23 and 8 bytes, as they would otherwise stop
    // at it. Several end in the middle of something, such as a lone CR, part of a byte order mark
    // or the first byte of a character, to check what finish makes of an open end.
    const struct {
        std::string input;
        IntakeOptions options;
    } cases[] = {
        {"\xEF\xBB\xBFone\r\ntwo\nthree", {}},
        {"\xEF\xBB", {}},
        {"\xEF\xBB\xBF", {}},
        {"ab\r\n\r\ncd\r", {}},
        {"a\rb\r\nc\r\rd\r", carriage_returns},
        {"\r\r\n\r\n\r", carriage_returns},
        {"Caf\xC3\xA9 \xE2\x94\x80 e\xCC\x81t\xC3\xA9\n\xE2\x80\x94 \xC5\x81\xC3\xB3"
         "d\xC5\xBA\n",
         shown},
        {std::string("bad \xFF byte\n\tnul \x00 here\n", 23) + std::string(85, 'w') + "\n", {}},
        {"lone \r in a line\n\xE2\x80\x94 dash\n\xC3", {}},
        {"    " + std::string(100, 'a') + " " + std::string(30, 'b') + " c\n\xCC\x81", shown},
        {std::string("\x01\x02\n\x80\xFE\x00\t\n", 8), cp437()},
        {"1\n2\n3\n4\n5\n", few_lines},
        {"1234\n5678\n9abc\n", few_bytes},
        {many_faults, {}},
    };
    for (const auto& c : cases) {
        // The text converted in one go is the reference, so this test checks agreement alone; what
        // the right result is, the ParseText tests settle.
        const std::string whole = everything(text::parse_text(c.input, c.options));
        for (const std::size_t size : {1, 2, 3, 7}) {
            EXPECT_EQ(fed_in_pieces(c.input, c.options, {size}), whole)
                << printable(c.input) << " in pieces of " << size;
        }
        // Runs up to and including the full size: a cut at 0 feeds an empty first piece, and a cut
        // at the end gives everything at once with no second piece.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            EXPECT_EQ(fed_in_pieces(c.input, c.options, {cut, c.input.size()}), whole)
                << printable(c.input) << " cut at " << cut;
        }
    }
}

TEST(TextConverter, ALineLongerThanManyPiecesIsConvertedOnce) {
    // A line of a million words fed a kilobyte at a time: each piece is
    // added to the open line, which is converted when its end comes.
    std::string line;
    // Each word with its space is 6 bytes, which makes one line of 600,000 bytes, fed in some 586
    // pieces of 1,024.
    for (int i = 0; i < 100000; ++i) {
        line += "word" + std::to_string(i % 10) + " ";
    }
    // The short lines on both sides show that the long one neither swallows its neighbours nor
    // leaves anything behind for them.
    const std::string input = "first\n" + line + "\nlast";
    const std::string whole = everything(text::parse_text(input, wrapping()));
    EXPECT_EQ(fed_in_pieces(input, wrapping(), {1024}), whole);
}

}  // namespace
