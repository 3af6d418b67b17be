// Typing in a reader of another code page: its letters are ordinary keys
// that reach the field as their bytes, never extended keys, and a
// case-blind search folds them by the code page's fold table. Code page 437
// keeps the old rules (the other tests of this folder).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/terminal/key_decoder.h"
#include "format/code_page.h"
#include "input/input_field.h"
#include "input/keys.h"
#include "screen/window.h"
#include "tests/support/fixture.h"
#include "viewer/text_search.h"

namespace {

using testing_support::ConsoleTest;
using testing_support::extended;

// The bytes of `text` (UTF-8) in code page `page`.
std::string in_code_page(int page, const std::u32string& text) {
    std::string bytes;
    for (const char32_t character : text) {
        bytes.push_back(static_cast<char>(format::unicode_to_code_page(page, character)));
    }
    return bytes;
}

class CodePageKeysTest : public ConsoleTest {
  protected:
    std::string edit(const std::string& keys) {
        screen::construct_window(&window, 0, 10, 40, 5, 0, 7);
        char buffer[40] = {};
        machine.type(keys);
        input::input_field(window, buffer, 5, 2, 32, 0);
        return buffer;
    }
    screen::TextWindow window{};
};

// Every byte 128-255 typed into the field of an 866 and an 850 reader is a
// letter or nothing, never a key: none ends the editing, moves the cursor or
// deletes; the letters stand in the text as typed.
TEST_F(CodePageKeysTest, EveryUpperByteIsALetterOrNothing) {
    for (const int page : {866, 850}) {
        console::select_code_page(page);
        std::string typed;
        std::string letters;
        for (int code = 128; code < 256; ++code) {
            typed.push_back(static_cast<char>(code));
            if (format::is_code_page_letter(page, static_cast<std::uint8_t>(code))) {
                letters.push_back(static_cast<char>(code));
            }
        }
        // Typed one at a time, each followed by Enter: a byte read as F1-F6,
        // Up, PgUp, Down or PgDn would end the field with the text so far.
        for (std::size_t at = 0; at < typed.size(); ++at) {
            const std::string one(1, typed[at]);
            const bool letter = letters.find(one) != std::string::npos;
            EXPECT_EQ(edit("ab" + one + "\r"), letter ? "ab" + one : "ab")
                << "code page " << page << " byte " << int{static_cast<unsigned char>(typed[at])};
            EXPECT_EQ(input::g_last_key, '\r');
        }
        // Home, Del, End: only real extended keys edit.
        EXPECT_EQ(edit(letters.substr(0, 3) + extended(console::kScanHome) +
                       extended(console::kScanDelete) + "\r"),
                  letters.substr(1, 2));
    }
}

// A 437 reader keeps only 32-126 typed: the same bytes are dropped.
TEST_F(CodePageKeysTest, CodePage437TypesAsciiOnly) {
    EXPECT_EQ(edit("ab\x80\xE0\r"), "ab");
}

// The terminal's UTF-8 becomes the code page's bytes, typed or pasted, in
// a reader of that code page only.
TEST(CodePageKeyDecoder, LettersTypedAsUtf8ArriveAsTheirBytes) {
    struct Case {
        int page;
        std::string typed;
        std::string keys;
    };
    const Case cases[] = {
        {866, "Я", "\x9F"},
        {866, "жЖ", "\xA6\x86"},
        {866, "й€", "\xA9"},  // € is no letter of 866
        {866, "╔", ""},       // box drawing is typed by no one
        {850, "é", "\x82"},
        {857, "ıİ", "\x8D\x98"},
        {437, "é", ""},  // 437 takes ASCII only
        {866, "\x1b[200~мир\x1b[201~", "\xAC\xA8\xE0"},
        {437, "\x1b[200~мир\x1b[201~", ""},
    };
    for (const Case& c : cases) {
        console::KeyDecoder decoder;
        decoder.code_page = c.page;
        const auto decoded = console::decode_input(
            decoder, reinterpret_cast<const std::uint8_t*>(c.typed.data()), c.typed.size(), true);
        EXPECT_EQ(std::string(decoded.keys.begin(), decoded.keys.end()), c.keys)
            << c.page << " " << c.typed;
    }
}

// A word typed in capitals finds it in lower case, by the code page's own
// letters; 857 keeps I with ı and İ with i.
TEST_F(CodePageKeysTest, CaseBlindSearchFoldsTheCodePagesLetters) {
    struct Case {
        int page;
        std::u32string pattern;
        std::u32string text;
        bool found;
    };
    const Case cases[] = {
        {866, U"МИР", U"привет, мир", true},
        {866, U"ЁЛКА", U"ёлка", true},
        {737, U"ΚΑΛΗ", U"καλη", true},
        {852, U"ŁÓDŹ", U"łódź", true},
        {857, U"IRMAK", U"ırmak", true},
        {857, U"IRMAK", U"irmak", false},
        {857, U"İSTANBUL", U"istanbul", true},
        {857, U"İSTANBUL", U"ıstanbul", false},
        // 437 folds a-z only, as it always has.
        {437, U"ÄPFEL", U"äpfel", false},
        {437, U"APFEL", U"apfel", true},
    };
    for (const Case& c : cases) {
        console::select_code_page(c.page);
        std::string pattern = in_code_page(c.page, c.pattern);
        input::search_folds(pattern.data());
        const std::string text = in_code_page(c.page, c.text);
        const char* end = text.data() + text.size();
        EXPECT_EQ(viewer::find_pattern(text.data(), end, pattern, true) != end, c.found)
            << c.page << " " << std::string(pattern);
    }
}

}  // namespace
