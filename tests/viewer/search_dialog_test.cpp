/*
 * Drives the search dialog with typed keys on a virtual console and checks the screen, the cursor
 * and the search settings it leaves. The recorder keeps one snapshot per key waited for, so a test
 * can look at the dialog as it stood before a given key, while the live screen shows what remains
 * after the return. The fixture's `search` carries text, pattern and case choice from one run to
 * the next, and tests that run the dialog twice rely on that. Tests that loop over cases call
 * SetUp again for each entry.
 */
#include "viewer/search_dialog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/screen_recorder.h"
#include "screen/heap.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "tests/support/fixture.h"

namespace {

using console::ScreenRecorder;
using console::ScreenSnapshot;
using testing_support::ConsoleTest;
using testing_support::extended;
using testing_support::repeat;

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
// Arrow and function keys arrive as two bytes, a zero and then the scan code, so one press answers
// two reads where the reader takes single bytes.
const std::string kUp = extended(72);
const std::string kPageUp = extended(73);
const std::string kDown = extended(80);
const std::string kPageDown = extended(81);
const std::string kF1 = extended(59);
const std::string kF6 = extended(64);
const std::string kRight = extended(77);

// Key strings one after another.
std::string keys(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& part : parts) {
        out += part;
    }
    return out;
}

// The window's inside is screen columns 21 to 60 of rows 11 to 15.
constexpr int kInsideLeft = 21;
// Both ends count, so a full row of the inside is 40 cells, the width the expected strings are
// built to.
constexpr int kInsideRight = 60;

class SearchDialogTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // A new recorder drops the keys, snapshots and bell count of an earlier case, since some
        // tests call SetUp again in a loop.
        keyboard = ScreenRecorder{};
        console::install_backend(&keyboard);
        // A screen in which every cell differs from its neighbours, so that
        // a cell put back in the wrong place shows.
        for (int i = 0; i < console::kCells; ++i) {
            // Letters repeat after 26 cells and colours after 251, so a pair returns only after
            // 6526 cells, more than the 2000 of an 80 by 25 screen. The cell one row down is two
            // letters further on, so a shift by a row shows too.
            console::g_screen[2 * i] = static_cast<std::uint8_t>('A' + i % 26);
            console::g_screen[2 * i + 1] = static_cast<std::uint8_t>(i % 251);
        }
        before = console::take_snapshot();
    }
    void TearDown() override {
        // The recorder is a member of this fixture, so the usual console goes back in before the
        // base class tears down and the recorder is destroyed.
        console::install_backend(&machine);
        ConsoleTest::TearDown();
    }

    std::int16_t run(const std::string& keys) {
        // Old snapshots go first, so snapshots[0] is the first wait of this dialog even when a
        // test runs several. The bell count is not reset here.
        keyboard.snapshots.clear();
        keyboard.type(keys);
        const std::int16_t result = viewer::search_dialog(search);
        // A dialog that closes too early leaves keys behind, which shows here even when its result
        // is right.
        EXPECT_TRUE(keyboard.keys.empty()) << "keys left over";
        return result;
    }

    bool screen_as_before() const {
        // Compares the characters and colours of the whole screen; the cursor is no part of it and
        // is checked separately.
        return std::memcmp(console::g_screen, before.cells.data(), before.cells.size()) == 0;
    }

    // Where the cursor waited for the last key: the field's first cell or
    // the case toggle's place.
    static bool in_field(const ScreenSnapshot& s) {
        // The inside starts at column 21 and the field follows four blanks, hence 25.
        return s.state.cursor_column == 25 && s.state.cursor_row == 12;
    }
    static bool in_toggle(const ScreenSnapshot& s) {
        // The two choices take columns 36 to 42, and the cursor rests just past them.
        return s.state.cursor_column == 43 && s.state.cursor_row == 15;
    }

    ScreenRecorder keyboard;
    ScreenSnapshot before;
};

TEST_F(SearchDialogTest, FirstDialogShowsAnEmptyFieldAndNoChosen) {
    EXPECT_EQ(run(kEsc), 0);
    ASSERT_EQ(keyboard.snapshots.size(), 1u);
    const ScreenSnapshot& shown = keyboard.snapshots[0];

    // Bevel rows over the inside's columns only; the frame columns keep
    // what lay there.
    EXPECT_EQ(shown.text(10, 21, 60), repeat("\u2580", 40));
    EXPECT_EQ(shown.attributes(10, 21, 60), repeat_attribute(0x7F, 40));
    EXPECT_EQ(shown.text(16, 21, 60), repeat("\u2584", 40));
    EXPECT_EQ(shown.attributes(16, 21, 60), repeat_attribute(0x78, 40));
    for (int row = 10; row <= 16; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(shown.text(row, 20, 20), before.text(row, 20, 20));
        EXPECT_EQ(shown.text(row, 61, 61), before.text(row, 61, 61));
    }

    // Each string is 40 cells wide. In the last one 15 blanks put the choices at columns 36 to 42,
    // and capitals mark the chosen word.
    const std::vector<std::string> inside = {
        "    Enter text string to search for:    ",
        "    " + repeat("\u2591", 32) + "    ",
        std::string(40, ' '),
        "         Case-sensitive search?         ",
        "               yes  NO                  ",
    };
    // 0x70 is black on light grey, 0x1E yellow on blue. In the last row the highlight follows 20
    // plain cells, so it covers columns 41 and 42, where NO stands.
    const std::vector<std::string> inside_colours = {
        repeat_attribute(0x70, 40),
        repeat_attribute(0x70, 4) + repeat_attribute(0x1E, 32) + repeat_attribute(0x70, 4),
        repeat_attribute(0x70, 40),
        repeat_attribute(0x70, 40),
        repeat_attribute(0x70, 20) + repeat_attribute(0x1E, 2) + repeat_attribute(0x70, 18),
    };
    for (int row = 11; row <= 15; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(shown.text(row, kInsideLeft, kInsideRight), inside[row - 11]);
        EXPECT_EQ(shown.attributes(row, kInsideLeft, kInsideRight), inside_colours[row - 11]);
    }
    EXPECT_TRUE(in_field(shown));
    EXPECT_EQ(shown.state.cursor_shape, console::kCursorNormal);

    // Esc: the screen as it was, the slot free again, the cursor hidden.
    EXPECT_TRUE(screen_as_before());
    EXPECT_FALSE(screen::slot_in_use(1));
    EXPECT_EQ(console::state().cursor_shape, console::kCursorHidden);
}

TEST_F(SearchDialogTest, EscInTheFieldPutsTheScreenBackExactly) {
    struct Case {
        const char* name;
        std::string keys;
        std::string text_after;  // the text confirmed by the last Enter
    };
    // Enter stores the field's text even when it is then refused, while Esc drops what was typed.
    // In the last case the first Esc only leaves the toggle and the second cancels from the field;
    // the pattern stays empty because the toggle was not confirmed.
    const std::vector<Case> cases = {
        {"Esc at once", kEsc, ""},
        {"Esc after typing", "hello" + kEsc, ""},
        {"Esc after a refused all-space text", "   " + kEnter + kEsc, "   "},
        {"Esc after the toggle's Esc", "abc" + kEnter + " " + kEsc + kEsc, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        EXPECT_EQ(run(c.keys), 0);
        EXPECT_TRUE(screen_as_before());
        EXPECT_FALSE(screen::slot_in_use(1));
        EXPECT_EQ(std::string(search.text), c.text_after);
        EXPECT_EQ(std::string(search.pattern), "");
    }
}

TEST_F(SearchDialogTest, RefusesEmptyAndAllSpaceTextsSilently) {
    const std::vector<std::string> refused = {"", " ", std::string(32, ' ')};
    for (const std::string& typed : refused) {
        SCOPED_TRACE("typed \"" + typed + "\"");
        SetUp();
        EXPECT_EQ(run(keys({typed, kEnter, kEsc})), 0);
        // The key after Enter was awaited in the field again, the cursor on
        // its first cell; no bell, nothing written over the prompts.
        EXPECT_TRUE(in_field(keyboard.snapshots.back()));
        EXPECT_EQ(keyboard.snapshots.back().text(11, kInsideLeft, kInsideRight),
                  "    Enter text string to search for:    ");
        EXPECT_EQ(keyboard.bells, 0);
    }
}

TEST_F(SearchDialogTest, FirstKeyThatEndsTheFieldLeadsToTheCaseToggle) {
    const std::vector<std::pair<const char*, std::string>> keys = {
        {"Up", kUp},         {"Down", kDown}, {"PgUp", kPageUp},
        {"PgDn", kPageDown}, {"F1", kF1},     {"F6", kF6},
    };
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);
        SetUp();
        // Puts a text in place as an earlier dialog would have left it, so that the key under test
        // is the first one read and has something to confirm.
        std::strcpy(search.text, "abc");
        EXPECT_EQ(run(key + kEnter), 1);
        EXPECT_TRUE(in_toggle(keyboard.snapshots.back()));
        EXPECT_EQ(keyboard.snapshots.back().state.cursor_shape, console::kCursorNormal);
        EXPECT_EQ(std::string(search.text), "abc");
        EXPECT_EQ(std::string(search.pattern), "ABC");
    }
    // With nothing worth searching for, the same key goes back to the field.
    SetUp();
    // Had Up reached the toggle, Esc would only have gone back to the field, and the dialog would
    // have asked for one more key than was typed.
    EXPECT_EQ(run(kUp + kEsc), 0);
    EXPECT_TRUE(in_field(keyboard.snapshots.back()));
}

TEST_F(SearchDialogTest, CaseToggleFlipsOnEveryCharacterButEnterAndEsc) {
    struct Case {
        const char* name;
        std::int16_t flag_before;
        std::string toggle_keys;
        std::int16_t flag_after;
        std::string pattern;
    };
    // The flag flips once per byte read. An arrow key is two bytes, so the flag goes 0, 1, 0 and
    // ends where it began. In the last case Space sets 1, Esc returns to the field, and the two
    // Enters confirm the field and then the toggle.
    const std::vector<Case> cases = {
        {"Enter keeps no", 0, kEnter, 0, "ABC"},
        {"Space twice keeps the choice", 0, "  " + kEnter, 0, "ABC"},
        {"Space once reverses it", 0, " " + kEnter, 1, "abc"},
        {"Space once from yes", 1, " " + kEnter, 0, "ABC"},
        {"a letter flips too", 0, "y" + kEnter, 1, "abc"},
        {"an arrow key flips twice", 0, kRight + kEnter, 0, "ABC"},
        {"an arrow key from yes", 1, kUp + kEnter, 1, "abc"},
        {"Esc goes back to the field with the choice kept", 0, " " + kEsc + kEnter + kEnter, 1,
         "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        search.case_sensitive = c.flag_before;
        EXPECT_EQ(run("abc" + kEnter + c.toggle_keys), 1);
        EXPECT_EQ(search.case_sensitive, c.flag_after);
        EXPECT_EQ(std::string(search.pattern), c.pattern);
        EXPECT_EQ(console::state().cursor_shape, console::kCursorHidden);
        EXPECT_TRUE(screen_as_before());
    }
}

TEST_F(SearchDialogTest, ToggleIsRedrawnAfterEachFlip) {
    EXPECT_EQ(run("abc" + kEnter + " " + kEnter), 1);
    // The last wait, for Enter, showed the flipped choice.
    const ScreenSnapshot& flipped = keyboard.snapshots.back();
    EXPECT_EQ(flipped.text(15, 36, 42), "YES  no");
    EXPECT_EQ(flipped.attributes(15, 36, 42),
              repeat_attribute(0x1E, 3) + repeat_attribute(0x70, 2) + repeat_attribute(0x70, 2));
    EXPECT_TRUE(in_toggle(flipped));
    // The wait before it showed the choice as it came in.
    const ScreenSnapshot& first = keyboard.snapshots[keyboard.snapshots.size() - 2];
    // The keys were a, b, c, Enter, Space, Enter, so of six snapshots the fifth is the wait for
    // Space, the first one in the toggle.
    EXPECT_EQ(first.text(15, 36, 42), "yes  NO");
    EXPECT_EQ(first.attributes(15, 41, 42), repeat_attribute(0x1E, 2));
}

TEST_F(SearchDialogTest, PatternFoldsOnlyLowerCaseLettersUnlessCaseSensitive) {
    struct Case {
        std::string typed;
        std::int16_t flag;
        std::string pattern;
    };
    // The signs test the edges of the letter range: { is 0x7B, one past z, and clearing bit 0x20
    // without a range check would turn it into [. Spaces at either end stay in the pattern.
    const std::vector<Case> cases = {
        {"abc", 0, "ABC"},       {"abc", 1, "abc"},           {" a b ", 0, " A B "},
        {"Zz{}~@", 0, "ZZ{}~@"}, {"MiXeD 42", 1, "MiXeD 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\" flag " + std::to_string(c.flag));
        SetUp();
        search.case_sensitive = c.flag;
        EXPECT_EQ(run(keys({c.typed, kEnter, kEnter})), 1);
        EXPECT_EQ(std::string(search.text), c.typed);
        EXPECT_EQ(std::string(search.pattern), c.pattern);
    }
}

TEST_F(SearchDialogTest, ThirtyTwoCharactersFillTheField) {
    const std::string typed = "the quick brown fox jumps over t";
    ASSERT_EQ(typed.size(), 32u);
    EXPECT_EQ(run(typed + kEnter + kEnter), 1);
    // While the toggle waited, the field showed the whole text, no pad.
    EXPECT_EQ(keyboard.snapshots.back().text(12, 25, 56), typed);
    EXPECT_EQ(std::string(search.pattern), "THE QUICK BROWN FOX JUMPS OVER T");
}

TEST_F(SearchDialogTest, NextDialogShowsThePreviousTextAndChoice) {
    EXPECT_EQ(run("ring" + kEnter + " " + kEnter), 1);
    ASSERT_EQ(search.case_sensitive, 1);

    // There is no SetUp between the runs, so `search` still holds the text and the flag; the first
    // Enter confirms the old text, the second the old choice.
    EXPECT_EQ(run(kEnter + kEnter), 1);
    const ScreenSnapshot& opened = keyboard.snapshots[0];
    EXPECT_EQ(opened.text(12, 25, 56), "ring" + repeat("\u2591", 28));
    EXPECT_EQ(opened.text(15, 36, 42), "YES  no");
    EXPECT_EQ(std::string(search.pattern), "ring");

    // A cancelled dialog leaves the pattern of the last search.
    EXPECT_EQ(run("bell" + kEnter + kEsc + kEsc), 0);
    EXPECT_EQ(std::string(search.text), "bell");
    EXPECT_EQ(std::string(search.pattern), "ring");
}

// The second dialog starts on the previous text with the cursor on its first
// character: a shorter word typed there is the whole new search text, on the
// screen and in the pattern.
TEST_F(SearchDialogTest, ANewWordTypedOverThePreviousTextReplacesItWhole) {
    EXPECT_EQ(run("zzqq" + kEnter + kEnter), 1);
    ASSERT_EQ(std::string(search.pattern), "ZZQQ");

    // The second word is shorter than the first on purpose: plain overtyping would leave "bcqq".
    EXPECT_EQ(run("bc" + kEnter + kEnter), 1);
    EXPECT_EQ(std::string(search.text), "bc");
    EXPECT_EQ(std::string(search.pattern), "BC");
    // While the case toggle waits, the field shows what was searched for.
    const ScreenSnapshot& toggle = keyboard.snapshots.back();
    ASSERT_TRUE(in_toggle(toggle));
    EXPECT_EQ(toggle.text(12, 25, 56), "bc" + repeat("\u2591", 30));
}

TEST_F(SearchDialogTest, NoHeapForTheWindowRecordEndsTheProgram) {
    // With no allocation left the program must end before it reads a key, so none is typed. The
    // dialog is called directly because run is made for a dialog that returns.
    screen::g_heap_allocations_left = 0;
    try {
        viewer::search_dialog(search);
        FAIL() << "the dialog returned";
    } catch (const console::ProcessEnded& ended) {
        EXPECT_EQ(ended.status, 255);
    }
    EXPECT_EQ(keyboard.stdout_bytes, "ERROR: Not enuff memory!");
}

}  // namespace
