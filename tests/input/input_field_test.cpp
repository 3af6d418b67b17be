/*
 * Runs the input field against a virtual console and checks its result, the caller's buffer, the
 * 32 cells on screen, the bells, the cursor and the last key. The fixture builds a fresh window;
 * run() then fills the buffer and queues the keys before it calls the field, which reads them
 * until one ends the editing. Most editing rules are rows of one table, and the console is renewed
 * for each row. Colours, the cursor's shape and space padding have tests of their own, which call
 * run() several times on one console.
 */
#include "input/input_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "input/keys.h"
#include "screen/window.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::ConsoleTest;
using testing_support::extended;
using testing_support::repeat;

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kBackspace = "\b";
const std::string kHome = extended(console::kScanHome);
const std::string kEnd = extended(console::kScanEnd);
const std::string kLeft = extended(console::kScanLeft);
const std::string kRight = extended(console::kScanRight);
const std::string kDel = extended(console::kScanDelete);
const std::string kUp = extended(console::kScanUp);
const std::string kDown = extended(console::kScanDown);
const std::string kPageUp = extended(console::kScanPageUp);
const std::string kPageDown = extended(console::kScanPageDown);
const std::string kF1 = extended(console::kScanF1);
// F1 to F6 have consecutive scan codes from 59, so F6 is 59 + 5 = 64.
const std::string kF6 = extended(64);
const std::string kInsert = extended(82);

// The field as the screen shows it: the text, then light shades to 32 cells.
std::string field_image(const std::string& text) {
    // The cells to fill are counted from text.size(), not out.size(), because a shade takes three
    // bytes in UTF-8. The text itself must be one byte a character: "ab" gets 30 shades, and a
    // text of 32 gets none.
    std::string out = text;
    for (std::size_t i = text.size(); i < 32; ++i) {
        out += "\u2591";
    }
    return out;
}

// 26 capitals and 14 small letters make 40, eight more than the field holds. kFull32 is cut from
// this string, so it has to stay below it: the constants of a file are initialised from top to
// bottom.
const std::string kAlphabet40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
const std::string kFull32 = kAlphabet40.substr(0, 32);

class InputFieldTest : public ConsoleTest {
  protected:
    // A window like the search dialog's: left 20, top 10, so the field at
    // (5, 2) covers screen columns 25 to 56 of row 12.
    void SetUp() override {
        // The base class goes first, so that the window is built on a console that is already set
        // up.
        ConsoleTest::SetUp();
        screen::construct_window(&window, 0, 10, 40, 5, 0, 7);
    }

    std::int16_t run(const std::string& start, const std::string& keys, std::int16_t fill = 0,
                     const input::FieldLook& look = {}) {
        // The whole buffer is cleared, so nothing of an earlier, longer text can stand behind the
        // new one. The start text may have at most 39 characters, as strcpy adds the terminator.
        // The keys must include one that ends the field, or the read after the last of them throws
        // InputExhausted.
        std::memset(buffer, 0, sizeof buffer);
        std::strcpy(buffer, start.c_str());
        machine.type(keys);
        return input::input_field(window, buffer, 5, 2, 32, fill, look);
    }

    // Index 0 is the field's first cell, screen column 25, so a cursor at column 28 is index 3.
    int cursor_index() const { return console::state().cursor_column - 25; }

    screen::TextWindow window{};
    char buffer[40];
};

struct EditCase {
    const char* name;
    std::string start;
    std::string keys;
    // 1 when the field was ended by Enter or a key that counts as Enter, 0 when by Esc.
    std::int16_t result;
    std::string text;   // the caller's buffer afterwards
    // Differs from the buffer after Esc: with "xy" typed over "abc", the cells still show "xy"
    // while the caller keeps "abc".
    std::string shown;  // what the field's 32 cells show, pads excluded
    int bells;
    int cursor;  // the cursor index the field was left at
    // A plain key is its character code, such as 13 for Enter; an extended key is its scan code
    // plus 100, so Up is 72 + 100 = 172 and F1 is 59 + 100 = 159.
    std::uint8_t last_key;
};

TEST_F(InputFieldTest, EditsAsTheKeysSay) {
    const std::string typed40 = kAlphabet40;
    // Once the field is full, each further character replaces the one in the last cell. The first
    // 31 stay, and the 32nd cell goes from "f" through to "n", the 40th character typed.
    const std::string kept40 = kAlphabet40.substr(0, 31) + "n";
    // Two rules explain many rows. A typed character cuts the text off behind itself, so Right and
    // "XY" in "abcdef" leave "aXY", and a Del after that has nothing to remove and beeps. Up, PgDn
    // and F1 end the field as its first key but are dropped once another key has been taken.
    const std::vector<EditCase> cases = {
        {"empty text, Enter at once", "", kEnter, 1, "", "", 0, 0, 13},
        {"Esc first keeps the text", "hello", kEsc, 0, "hello", "hello", 0, 0, 27},
        {"Up first ends like Enter", "hello", kUp, 1, "hello", "hello", 0, 0, 172},
        {"PgDn first ends like Enter", "hello", kPageDown, 1, "hello", "hello", 0, 0, 181},
        {"F1 first ends like Enter", "hello", kF1, 1, "hello", "hello", 0, 0, 159},
        {"after a key, F1-F6 and paging keys are dropped", "",
         "a" + kUp + kPageDown + kF1 + kF6 + kPageUp + kDown + "b" + kEnter, 1, "ab", "ab", 0, 2,
         13},
        {"40 characters typed into width 32", "", typed40 + kEnter, 1, kept40, kept40, 0, 31, 13},
        {"BS at the start beeps", "abc", kBackspace + kEnter, 1, "abc", "abc", 1, 0, 13},
        {"BS at the end removes the last character", "abc", kEnd + kBackspace + kEnter, 1, "ab",
         "ab", 0, 2, 13},
        {"BS inside pulls the rest left", "abcd", kRight + kRight + kBackspace + kEnter, 1, "acd",
         "acd", 0, 1, 13},
        {"Del at the start removes the first character", "abc", kDel + kEnter, 1, "bc", "bc", 0, 0,
         13},
        {"Del after the last character beeps", "abc", kEnd + kDel + kEnter, 1, "abc", "abc", 1, 3,
         13},
        {"End in a short field", "0123456789", kEnd + kEnter, 1, "0123456789", "0123456789", 0, 10,
         13},
        {"End in a full field", kFull32, kEnd + kEnter, 1, kFull32, kFull32, 0, 31, 13},
        {"Right at the end of the text beeps", "ab", kRight + kRight + kRight + kEnter, 1, "ab",
         "ab", 1, 2, 13},
        {"Right on the last cell beeps", kFull32, kEnd + kRight + kEnter, 1, kFull32, kFull32, 1,
         31, 13},
        {"Left at the start beeps", "ab", kLeft + kEnter, 1, "ab", "ab", 1, 0, 13},
        {"Home then Left beeps", "ab", kEnd + kHome + kLeft + kEnter, 1, "ab", "ab", 1, 0, 13},
        {"a tab empties the text", "a\tb", kEnter, 1, "", "", 0, 0, 13},
        {"a tab empties the text even on Esc", "a\tb", kEsc, 0, "", "", 0, 0, 27},
        {"character 130 empties the text", "caf\x82", kEnter, 1, "", "", 0, 0, 13},
        {"Esc after changes drops them", "abc", "xy" + kEsc, 0, "abc", "xy", 0, 2, 27},
        {"a new word typed over the previous one", "zzqq", "bc" + kEnter, 1, "bc", "bc", 0, 2, 13},
        {"typing inside ends the text after it", "abcdef", kRight + "XY" + kEnter, 1, "aXY", "aXY",
         0, 3, 13},
        {"typing after Home", "hello", kEnd + kHome + "J" + kEnter, 1, "J", "J", 0, 1, 13},
        {"typing after Left", "abcdef", kEnd + kLeft + kLeft + "Z" + kEnter, 1, "abcdZ", "abcdZ", 0,
         5, 13},
        {"typing on the last character keeps the text's length", "abc", kEnd + kLeft + "Z" + kEnter,
         1, "abZ", "abZ", 0, 3, 13},
        {"Del after typing inside has nothing left to remove", "abcdef",
         kRight + "X" + kDel + kEnter, 1, "aX", "aX", 1, 2, 13},
        {"End after typing inside goes to the new end", "abcdef",
         kRight + kRight + "X" + kHome + kEnd + "Y" + kEnter, 1, "abXY", "abXY", 0, 4, 13},
        {"typing on the last cell of a full field", kFull32, kEnd + "!" + kEnter, 1,
         kFull32.substr(0, 31) + "!", kFull32.substr(0, 31) + "!", 0, 31, 13},
        {"typing past the end appends", "ab", kEnd + "cd" + kEnter, 1, "abcd", "abcd", 0, 4, 13},
        {"keys of no set are dropped silently", "ab", "\t" + kInsert + kEnter, 1, "ab", "ab", 0, 0,
         13},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new console brings the bell count back to zero and drops keys a failed row left
        // queued. SetUp() has to follow, to build the window again on that console.
        machine = console::VirtualConsole{};
        SetUp();
        const std::int16_t result = run(c.start, c.keys);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(buffer), c.text);
        EXPECT_EQ(text(12, 25, 56), field_image(c.shown));
        EXPECT_EQ(machine.bells, c.bells);
        EXPECT_EQ(cursor_index(), c.cursor);
        EXPECT_EQ(input::g_last_key, c.last_key);
        // If a key that should be dropped ended the field instead, the keys behind it would still
        // be queued here.
        EXPECT_TRUE(machine.keys.empty()) << "keys left over";
    }
}

TEST_F(InputFieldTest, DrawsInTheInputColoursAndGivesTheWindowItsOwnBack) {
    run("find me", kEnd + "!" + kEnter);
    // 0x4E is background 4 and foreground 14. The text "find me!" covers 8 of the 32 cells, so the
    // check takes in both the text and the shades behind it.
    EXPECT_EQ(attributes(12, 25, 56), repeat_attribute(0x4E, 32));
    // Only the field's cells are written.
    EXPECT_EQ(attributes(12, 24, 24), "00");
    EXPECT_EQ(attributes(12, 57, 57), "00");
    // The window was built with colours 0 and 7, attribute 0x70, and must have them again after
    // the field has written in its own.
    EXPECT_EQ(window.attr, 0x70);

    // The colours and the pad the caller gives, for every cell the field
    // draws (here all of them, after BS redraws an emptied field).
    run("x", kEnd + kBackspace + kEnter, 0, input::FieldLook{10, 1, '-'});
    EXPECT_EQ(text(12, 25, 56), repeat("-", 32));
    // The look's foreground 10 and background 1 make 1 * 16 + 10 = 0x1A.
    EXPECT_EQ(attributes(12, 25, 56), repeat_attribute(0x1A, 32));
    EXPECT_EQ(window.attr, 0x70);
    // The next field without a look is yellow on red over light shade again.
    run("", kEnter);
    EXPECT_EQ(attributes(12, 25, 56), repeat_attribute(0x4E, 32));
    EXPECT_EQ(text(12, 25, 56), repeat("\u2591", 32));
}

TEST_F(InputFieldTest, ShowsTheCursorOnlyWhileEditing) {
    // With no Enter queued, the read after the last key finds nothing: the
    // field is caught in the middle of editing.
    EXPECT_THROW(run("abc", kEnd), console::InputExhausted);
    EXPECT_EQ(console::state().cursor_shape, console::kCursorNormal);
    // End puts the cursor behind the three characters: 25 + 3 = 28.
    EXPECT_EQ(console::state().cursor_column, 28);
    EXPECT_EQ(console::state().cursor_row, 12);

    run("abc", kEnter);
    EXPECT_EQ(console::state().cursor_shape, console::kCursorHidden);
}

// The padding fills the width of 32: three characters and 29 spaces, or two and 30. After Esc it
// is the old text that is padded, without the "c" typed over it.
TEST_F(InputFieldTest, FillPadsTheCallersTextWithSpacesHoweverEditingEnds) {
    run("ab", kEnd + "c" + kEnter, 1);
    EXPECT_EQ(std::string(buffer), "abc" + std::string(29, ' '));
    run("ab", "c" + kEsc, 1);
    EXPECT_EQ(std::string(buffer), "ab" + std::string(30, ' '));
}

}  // namespace
