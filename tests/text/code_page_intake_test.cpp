#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/code_page.h"
#include "text/intake.h"

namespace {

std::string utf8_of(const text::ParsedText& parsed, int page) {
    return text::lines_to_utf8(parsed.line_list(), page);
}

std::string faults(const text::ParsedText& parsed) {
    std::string out;
    for (const text::TextError& error : parsed.errors) {
        out += text::format_error("doc.txt", error) + "\n";
    }
    return out;
}

// A text goes into a code page's bytes and comes back as the same UTF-8;
// with --fold, what the code page lacks comes back in its closest form
// there.
TEST(CodePageIntake, TextsGoIntoTheirCodePagesAndBack) {
    struct Case {
        int page;
        bool fold;
        std::string text;
        std::string bytes;  // the line as the reader holds it
        std::string back;   // what --extract gives
    };
    const std::vector<Case> cases = {
        {866, false, "Привет, мир", "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0", "Привет, мир"},
        {852, false, "Łódź", "\x9D\xA2\x64\xAB", "Łódź"},
        {857, false, "İstanbul ılık", "\x98stanbul \x8Dl\x8Dk", "İstanbul ılık"},
        {1125, false, "ґанок", "\xF3\xA0\xAD\xAE\xAA", "ґанок"},
        {737, false, "ΐ", "", ""},  // refused, see below
        // The per-code-page folds.
        {737, true, "\u0390", "\xE4", "\u03CA"},        // ΐ to ϊ
        {866, true, "\u045D", "\xA8", "\u0438"},        // ѝ to и
        {866, true, "\u0491", "\xA3", "\u0433"},        // ґ to г outside 1125
        {1125, true, "\u0491", "\xF3", "\u0491"},       // kept where it is held
        {866, true, "a\u2236b\u02BC", "a:b'", "a:b'"},  // ratio, modifier apostrophe
        {866, true, "\u00ABда\u00BB", "\"\xA4\xA0\"", "\"да\""},
        // Sharp s and the Catalan L with middle dot, where a code page lacks them.
        {855, true, "\u00DF\u013F\u0140", "ssLl", "ssLl"},
        {852, true, "\u00DF\u013F", "\xE1L", "\u00DFL"},
        // Decomposed input composes first: e and a combining acute is é.
        {850, false, "e\u0301", "\x82", "\u00E9"},
    };
    for (const Case& c : cases) {
        text::IntakeOptions options;
        options.code_page = c.page;
        options.fold = c.fold;
        const text::ParsedText parsed = text::parse_text(c.text, options);
        if (c.bytes.empty()) {
            EXPECT_FALSE(parsed.ok()) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed.ok()) << c.page << " " << c.text << "\n" << faults(parsed);
        EXPECT_EQ(parsed.line(0), c.bytes) << c.page << " " << c.text;
        EXPECT_EQ(utf8_of(parsed, c.page), c.back + "\n") << c.page << " " << c.text;
    }
}

// A refusal names the code pages that hold the character, so that the user
// knows --codepage auto would keep it.
TEST(CodePageIntake, RefusalsNameTheCodePagesThatHaveIt) {
    struct Case {
        int page;
        std::string text;
        std::string fault;
        bool chosen = false;  // the code page came from --codepage auto
    };
    const std::vector<Case> cases = {
        {437, "\u0436",
         "doc.txt:1:1: character U+0436 (\u0436) is not in code page 437; code pages 855 and 866 "
         "have it (--codepage auto)\n"},
        {866, "\u0456",
         "doc.txt:1:1: character U+0456 (\u0456) is not in code page 866; code pages 855 and 1125 "
         "have it (--codepage auto)\n"},
        {852, "\u4E2D",
         "doc.txt:1:1: character U+4E2D (\u4E2D) is not in code page 852; --replace writes it as "
         "?\n"},
        // 858 and 1125 are named only for what 850 and 866 lack.
        {437, "\u20AC",
         "doc.txt:1:1: character U+20AC (\u20AC) is not in code page 437; code page 858 has it "
         "(--codepage auto)\n"},
        // A code page auto chose is not sent back to auto again: what is
        // left is a question mark.
        {852, "\u0436",
         "doc.txt:1:1: character U+0436 (\u0436) is not in code page 852; code pages 855 and 866 "
         "have it; --replace writes it as ?\n",
         true},
    };
    for (const Case& c : cases) {
        text::IntakeOptions options;
        options.code_page = c.page;
        options.code_page_chosen = c.chosen;
        EXPECT_EQ(faults(text::parse_text(c.text, options)), c.fault);
    }
    // Bytes the code page leaves unassigned are no characters.
    text::IntakeOptions bytes;
    bytes.encoding = text::Encoding::cp437;
    bytes.code_page = 857;
    EXPECT_EQ(faults(text::parse_text("a\xD5", bytes)),
              "doc.txt:1:2: byte 0xD5 is no character of code page 857\n");
}

// --replace writes what the code page cannot show as ? and counts it; a
// control character is still a fault.
TEST(CodePageIntake, ReplaceWritesWhatNoFoldShowsAsQuestionMarks) {
    text::IntakeOptions options;
    options.code_page = 866;
    options.fold = true;
    options.replace_missing = true;
    const text::ParsedText parsed = text::parse_text("да \u4E2D\u6587 \U0001F600", options);
    ASSERT_TRUE(parsed.ok()) << faults(parsed);
    EXPECT_EQ(parsed.line(0), "\xA4\xA0 ?? ?");
    EXPECT_EQ(parsed.unknown_characters, 3U);
    EXPECT_FALSE(text::parse_text("a\x07", options).ok());
}

// The choice counts every character as written: the code page that holds
// the most wins, and a tie goes to the first of the list (437 before 850,
// 866 before 855).
TEST(CodePageIntake, AutoChoosesTheCodePageHoldingTheMost) {
    struct Case {
        std::string text;
        int page;
    };
    const std::vector<Case> cases = {
        {"plain ASCII", 437},
        {"caf\u00E9", 437},       // é: 437 first of all that hold it
        {"S\u00E3o Paulo", 850},  // ã: 850 first
        {"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144", 852},
        {"\u0416\u0438\u0437\u043D\u044C", 866},           // Russian: 866 before 855
        {"\u0407\u0436\u0430\u043A \u0456 \u0491", 1125},  // Ukrainian with ґ
        {"\u0407\u0436\u0430\u043A \u0456", 855},          // without ґ, 855 comes first
        // Guillemets are quotes, as curly quotes are: they choose nothing.
        {"\u00AB\u0416\u0438\u0437\u043D\u044C\u00BB", 866},
        {"\u00AB\u0407\u0436\u0430\u043A \u0456 \u0491\u00BB", 1125},
        {"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", 737},
        {"\u0130stanbul \u015Fehir", 857},
        {"e\u0301e\u0301", 437},  // composed first: é
        // Characters are counted as often as they stand: ó and three à
        // in 437 outweigh Ł, ó and ź in 852.
        {"\u0141\u00F3d\u017A \u00E0 \u00E0 \u00E0", 437},
    };
    for (const Case& c : cases) {
        text::CharacterCounts counts;
        text::count_characters(c.text, counts);
        EXPECT_EQ(text::choose_code_page(counts), c.page) << c.text;
    }
}

}  // namespace
