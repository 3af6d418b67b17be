/*
 * Runs the viewer against a simulated console and checks what it leaves on the screen, in the
 * document and in the calls it makes to the mouse driver. A test loads a document, queues keys or
 * mouse readings, and then makes one call that returns once Esc has been read, so all input has to
 * be in place, or be supplied by the key-check callback, before that call. The callback also
 * photographs the screen between keys, which lets a test judge each key separately. Table tests
 * reset the fixture at the start of each case, and only then load, install the callback and queue
 * keys.
 */
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_sequence.h"
#include "console/virtual/virtual_console.h"
#include "input/keys.h"
#include "input/mouse.h"
#include "screen/window.h"
#include "tests/support/fixture.h"
#include "viewer/document.h"

namespace {

using testing_support::repeat;

using input::kKeyDown;
using input::kKeyEnd;
using input::kKeyEsc;
using input::kKeyHome;
using input::kKeyPageDown;
using input::kKeyPageUp;
using input::kKeyUp;

constexpr int kBuiltInLines = 590;
constexpr std::uint8_t kPageAttribute = 0x1E;  // yellow on blue
// No generated line, percentage or status text contains this character, so a cell still showing it
// has not been written since the last scribble.
constexpr char kScribble = '#';
constexpr std::uint8_t kScribbleAttribute = 0x4F;

// Distinct lines of different lengths, a few of them empty, so that a row
// showing the wrong line or a stale tail never passes.
std::vector<std::string> numbered_lines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        if (i % 9 == 4) {
            lines.emplace_back();
            continue;
        }
        std::string line = "Line " + std::to_string(i) + " ";
        line += std::string(static_cast<std::size_t>(i * 7 % 70), i % 2 == 0 ? '=' : '-');
        lines.push_back(line);
    }
    return lines;
}

// What the screen looks like when the viewer reads a key: the top line,
// the percentage columns, rows 4-25 and how many moves have been made.
struct Turn {
    viewer::LineNumber top_line;
    std::string percentage;
    std::string status;  // row 2 up to column 76
    std::vector<std::string> rows;
    std::vector<std::string> row_attributes;
    // A running total since the machine was created. The difference between two successive turns
    // is the number of moves one key caused.
    std::size_t moves;
};

// Joins the console fixture to the viewer's windows and keeps the expected text beside the loaded
// document. The expect_ helpers compare screen rows with `lines`, so a test that loads a document
// in some other way has to fill `lines` with the same text itself.
class ViewerTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        use_viewer_windows();
    }

    // Keeps the generated text in the member as well as loading it, because padded() later reads
    // the expected rows from there.
    void load(int count) {
        lines = numbered_lines(count);
        load_document(lines);
    }

    // Key codes as the keyboard sends them: extended keys as 0 and scan code.
    void press(const std::vector<int>& codes) {
        // Codes from kExtendedBase upwards have the base taken off again to get the scan code; the
        // rest go out as a single byte. The keys are only queued here and are read once the viewer
        // runs.
        for (int code : codes) {
            if (code >= input::kExtendedBase) {
                machine.type_extended(static_cast<std::uint8_t>(code - input::kExtendedBase));
            } else {
                machine.type_byte(static_cast<std::uint8_t>(code));
            }
        }
    }

    // The viewer asks whether a key is waiting once per key while a mouse is
    // there: each time, the screen is recorded and then, as the test asks,
    // covered with scribbles, so that the next record shows what the key wrote.
    enum class Scribble { kNever, kFirstTurn, kEveryTurn };

    // Installs the driver and a callback that adds one Turn per key check. The first turn shows
    // the screen before any key, so the result of key k (counted from 0) is in turns[k + 1], and n
    // keys followed by Esc give n + 1 turns. Both the driver and the callback belong to `machine`,
    // so this has to be called again after restart().
    void record_turns(Scribble mode) {
        machine.install_mouse_driver();
        machine.on_key_check = [this, mode](console::VirtualConsole&) {
            // Read before the push below, after which `turns` is no longer empty and the first
            // turn could not be told from the others.
            const bool first = turns.empty();
            Turn turn{document.top_line,   text(2, 77, 79), text(2, 1, 76), {}, {},
                      machine.moves.size()};
            for (int row = 4; row <= console::kRows; ++row) {
                turn.rows.push_back(text(row));
                turn.row_attributes.push_back(attributes(row));
            }
            // The record is taken before scribbling. In the other order each turn would hold
            // nothing but scribbles.
            turns.push_back(turn);
            if (mode == Scribble::kEveryTurn || (mode == Scribble::kFirstTurn && first)) {
                scribble();
            }
        };
    }

    // A fresh machine and fixture for the next case of a table.
    void restart() {
        // The test framework has already run SetUp() once before the test body, so tearing down
        // first keeps the two calls in pairs. Replacing the machine drops its queued keys,
        // callback, mouse driver and recorded moves, which is why each case sets these up after
        // this call.
        TearDown();
        machine = console::VirtualConsole();
        turns.clear();
        SetUp();
    }

    // Covers the status row and the page, rows 2 and 4 to 25, in both character and attribute.
    // Rows 1 and 3 keep their contents; no test that scribbles compares them.
    void scribble() {
        for (int row = 2; row <= console::kRows; ++row) {
            if (row == 3) {
                continue;
            }
            for (int column = 1; column <= console::kColumns; ++column) {
                // Rows and columns count from 1 and a cell takes two bytes, the character first
                // and then its attribute. Row 2, column 1 is at 2 * 80 = 160, and the last cell,
                // row 25, column 80, starts at 3998.
                const int offset = 2 * ((row - 1) * console::kColumns + column - 1);
                console::g_screen[offset] = kScribble;
                console::g_screen[offset + 1] = kScribbleAttribute;
            }
        }
    }

    // Expects a valid index and a line no longer than the screen is wide. The subtraction is
    // unsigned, so a longer line would ask for a huge number of blanks instead of none.
    std::string padded(int line) const {
        std::string row = lines[static_cast<std::size_t>(line)];
        return row + std::string(console::kColumns - row.size(), ' ');
    }

    // Rows 4 onwards hold the page from `top`; the rows below a short page
    // are blank in the page colours.
    void expect_page(const std::vector<std::string>& rows,
                     const std::vector<std::string>& row_attributes, int top) const {
        // Read from the document at the time of the check, not from the recorded turn. It decides
        // where text rows end and blank rows begin, so a short document is checked down to row 25
        // too.
        const int page_lines = document.page_lines;
        for (int i = 0; i < viewer::kPageLines; ++i) {
            SCOPED_TRACE(testing::Message() << "screen row " << 4 + i);
            if (i < page_lines) {
                EXPECT_EQ(rows[static_cast<std::size_t>(i)], padded(top + i));
                EXPECT_EQ(row_attributes[static_cast<std::size_t>(i)],
                          repeat_attribute(kPageAttribute, console::kColumns));
            } else {
                EXPECT_EQ(rows[static_cast<std::size_t>(i)], std::string(console::kColumns, ' '));
                EXPECT_EQ(row_attributes[static_cast<std::size_t>(i)],
                          repeat_attribute(kPageAttribute, console::kColumns));
            }
        }
    }

    // Checks the screen as it is now, for use after the viewer has returned. Recorded turns go
    // straight to expect_page() with their own rows.
    void expect_screen_page(int top) const {
        std::vector<std::string> rows, row_attributes;
        for (int row = 4; row <= console::kRows; ++row) {
            rows.push_back(text(row));
            row_attributes.push_back(attributes(row));
        }
        expect_page(rows, row_attributes, top);
    }

    std::vector<std::string> lines;
    std::vector<Turn> turns;
};

// One whole screen row as scribble() leaves it, the expected content of a row that nobody has
// written to.
const std::string kScribbleRow(80, kScribble);

TEST_F(ViewerTest, StatusBarGoldenRows) {
    load(kBuiltInLines);
    press({kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search);

    EXPECT_EQ(text(1), repeat("\u2580", console::kColumns));
    EXPECT_EQ(attributes(1), repeat_attribute(0x7F, console::kColumns));
    EXPECT_EQ(text(2),
              " Quit ESC\u2502Search F1\u2502Print F2\u2502 Scroll "
              "[Mouse \u2191 \u2193 PgUp-PgDn Home-End] \u2502% Read   4 ");
    // The runs of colour add up to 80 columns. Attribute 0x74 marks the key names: ESC after 6
    // columns, F1 after 17, F2 after 26, and the 30 columns of the bracketed scroll keys after 37.
    EXPECT_EQ(attributes(2), repeat_attribute(0x70, 6) + repeat_attribute(0x74, 3) +
                                 repeat_attribute(0x70, 8) + repeat_attribute(0x74, 2) +
                                 repeat_attribute(0x70, 7) + repeat_attribute(0x74, 2) +
                                 repeat_attribute(0x70, 9) + repeat_attribute(0x74, 30) +
                                 repeat_attribute(0x70, 13));
    EXPECT_EQ(text(3), repeat("\u2584", console::kColumns));
    EXPECT_EQ(attributes(3), repeat_attribute(0x78, console::kColumns));
}

TEST_F(ViewerTest, StartsOnTheFirstPageAtFourPerCent) {
    load(kBuiltInLines);
    press({kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search);
    EXPECT_EQ(document.top_line, 0);
    expect_screen_page(0);
    EXPECT_EQ(text(2, 77, 79), "  4");
    EXPECT_EQ(attributes(2, 77, 79), repeat_attribute(0x70, 3));
    EXPECT_TRUE(machine.moves.empty());
}

// One session of keys. `top_lines` needs an entry for each key, since the test indexes both with
// the same counter.
struct MoveCase {
    const char* name;
    int line_count;
    std::vector<int> keys;
    std::vector<int> top_lines;  // after each key
    const char* last_percentage;
};

TEST_F(ViewerTest, MovementKeysFollowTheirBounds) {
    // The names give the position from which the interesting key is pressed; the keys before it
    // only lead there. For "PgDn from 545", End, PgUp and Up give 568, 546 and 545; the next PgDn
    // goes a full 22 lines to 567, and the last one is cut to the single line left, 568. With 23
    // lines the last page starts at 1, so PgDn moves one line there.
    const MoveCase cases[] = {
        {"Up, PgUp, Home on the first page", 590, {kKeyUp, kKeyPageUp, kKeyHome}, {0, 0, 0}, "  4"},
        {"Down, PgDn, End on the last page",
         590,
         {kKeyEnd, kKeyDown, kKeyPageDown, kKeyEnd},
         {568, 568, 568, 568},
         "100"},
        {"PgDn from 546", 590, {kKeyEnd, kKeyPageUp, kKeyPageDown}, {568, 546, 568}, "100"},
        {"PgDn from 545",
         590,
         {kKeyEnd, kKeyPageUp, kKeyUp, kKeyPageDown, kKeyPageDown},
         {568, 546, 545, 567, 568},
         "100"},
        {"PgUp from 22", 590, {kKeyPageDown, kKeyPageUp}, {22, 0}, "  4"},
        {"PgUp from 23", 590, {kKeyPageDown, kKeyDown, kKeyPageUp}, {22, 23, 1}, "  4"},
        {"Home from 44", 590, {kKeyPageDown, kKeyPageDown, kKeyHome}, {22, 44, 0}, "  4"},
        {"Down then Up", 590, {kKeyDown, kKeyUp}, {1, 0}, "  4"},
        {"Down from 566", 590, {kKeyEnd, kKeyUp, kKeyUp, kKeyDown}, {568, 567, 566, 567}, "100"},
        {"PgUp from the last page", 590, {kKeyEnd, kKeyPageUp}, {568, 546}, " 96"},
        {"23 lines", 23, {kKeyPageDown, kKeyUp, kKeyEnd, kKeyDown}, {1, 0, 1, 1}, "100"},
        {"21 lines", 21, {kKeyPageDown, kKeyEnd, kKeyPageUp, kKeyHome}, {0, 0, 0, 0}, "100"},
        {"22 lines",
         22,
         {kKeyDown, kKeyPageDown, kKeyEnd, kKeyUp, kKeyPageUp, kKeyHome},
         {0, 0, 0, 0, 0, 0},
         "100"},
        {"4 lines", 4, {kKeyPageDown, kKeyEnd, kKeyPageUp, kKeyHome}, {0, 0, 0, 0}, "100"},
        {"2 lines", 2, {kKeyDown, kKeyPageDown, kKeyEnd}, {0, 0, 0}, "100"},
        {"1 line", 1, {kKeyDown, kKeyPageDown, kKeyEnd}, {0, 0, 0}, "100"},
        {"no lines", 0, {kKeyDown, kKeyPageDown, kKeyEnd, kKeyHome}, {0, 0, 0, 0}, "100"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        load(c.line_count);
        // Without scribbling, the rows seen at each turn are what a user would see, including text
        // that an incomplete repaint left behind.
        record_turns(Scribble::kNever);
        press(c.keys);
        press({kKeyEsc});
        // What the screen held before (the opening menu) must not show
        // through below a short document.
        scribble();
        viewer::run_viewer(document, viewer_windows, search);

        EXPECT_EQ(turns.size(), c.keys.size() + 1);
        // Skips just this case when turns are missing, so that the indexing below stays in range
        // and the remaining cases still run.
        if (turns.size() < c.keys.size() + 1) {
            continue;
        }
        EXPECT_EQ(turns[0].top_line, 0);
        expect_page(turns[0].rows, turns[0].row_attributes, 0);
        for (std::size_t k = 0; k < c.keys.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "after key " << k + 1 << " (" << c.keys[k] << ")");
            const Turn& turn = turns[k + 1];
            EXPECT_EQ(turn.top_line, c.top_lines[k]);
            expect_page(turn.rows, turn.row_attributes, c.top_lines[k]);
        }
        EXPECT_EQ(turns.back().percentage, c.last_percentage);
        // Esc leaves the last percentage standing, so the screen after the return has to agree
        // with the last recorded turn.
        EXPECT_EQ(text(2, 77, 79), c.last_percentage);
    }
}

// Documents past every 16-bit limit, as line tables: the same moves and
// bounds as at 590 lines, and the percentage still in three columns.
TEST_F(ViewerTest, LongDocumentsMoveToTheEndAndBack) {
    // 32767 is the largest signed 16-bit number and 32768 the first beyond it; 65536 would become
    // 0 in 16 unsigned bits. A counter of that width would go wrong in one of these cases.
    for (const int count : {32767, 32768, 65536, 1000000}) {
        SCOPED_TRACE(testing::Message() << count << " lines");
        const int last_page = count - viewer::kPageLines;
        restart();
        // Filled by hand because load() is not used here. expect_page() still takes its expected
        // rows from this member.
        lines = numbered_lines(count);
        load_line_table(lines);
        record_turns(Scribble::kNever);
        // Goes to the end, tries to pass it, steps one page back and forth, and then does the same
        // near the start, so that both bounds are met in each document.
        const std::vector<int> keys = {kKeyEnd,      kKeyDown, kKeyPageDown, kKeyPageUp,
                                       kKeyPageDown, kKeyHome, kKeyPageDown, kKeyDown,
                                       kKeyUp,       kKeyEnd};
        const std::vector<int> top_lines = {
            last_page, last_page, last_page, last_page - 22, last_page, 0, 22, 23, 22, last_page};
        const std::vector<std::string> percentages = {"100", "100", "100", "100", "100",
                                                      "  0", "  0", "  0", "  0", "100"};
        press(keys);
        press({kKeyEsc});
        viewer::run_viewer(document, viewer_windows, search);

        // A wrong count ends the whole test here, because the loop below would otherwise read past
        // the last turn.
        ASSERT_EQ(turns.size(), keys.size() + 1);
        EXPECT_EQ(turns[0].percentage, "  0");
        expect_page(turns[0].rows, turns[0].row_attributes, 0);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "after key " << k + 1 << " (" << keys[k] << ")");
            const Turn& turn = turns[k + 1];
            EXPECT_EQ(turn.top_line, top_lines[k]);
            EXPECT_EQ(turn.percentage, percentages[k]);
            expect_page(turn.rows, turn.row_attributes, top_lines[k]);
        }
    }
}

// The ways a key may touch the page rows. The percentage is left out of this, as it is expected
// after each key whatever the effect.
enum class Effect { kNothing, kScrolledDown, kScrolledUp, kRepainted };

// One key with what it should do to the page and the top line it should leave. The cases run in
// one session, so each starts from the top line of the case before it.
struct OutputCase {
    int key;
    Effect effect;
    int top_line;
};

// Each key writes only what its action needs: a one-line scroll is one
// rectangle move and one new row, a jump repaints the page, a refused or
// unknown key writes nothing but the percentage.
TEST_F(ViewerTest, EachKeyWritesOnlyWhatItChanges) {
    using input::kKeyEnter;
    using input::kKeyLeft;
    using input::kKeyRight;
    // The order matters. Down and Up in the middle are tried away from the bounds, End then brings
    // the viewer to 568, where Down, PgDn and End are refused, and Up has to make room before Down
    // can scroll again. A case put in between shifts the start of those that follow.
    const OutputCase cases[] = {
        {kKeyUp, Effect::kNothing, 0},
        {kKeyPageUp, Effect::kNothing, 0},
        {kKeyHome, Effect::kNothing, 0},
        {kKeyLeft, Effect::kNothing, 0},
        {kKeyRight, Effect::kNothing, 0},
        {kKeyEnter, Effect::kNothing, 0},
        {'a', Effect::kNothing, 0},
        {'Q', Effect::kNothing, 0},
        {' ', Effect::kNothing, 0},
        {161, Effect::kNothing, 0},  // F3
        {164, Effect::kNothing, 0},  // F6
        {168, Effect::kNothing, 0},  // F10
        {input::kKeyDel, Effect::kNothing, 0},
        {kKeyDown, Effect::kScrolledDown, 1},
        {kKeyUp, Effect::kScrolledUp, 0},
        {kKeyPageDown, Effect::kRepainted, 22},
        {kKeyPageUp, Effect::kRepainted, 0},
        {kKeyEnd, Effect::kRepainted, 568},
        {kKeyDown, Effect::kNothing, 568},
        {kKeyPageDown, Effect::kNothing, 568},
        {kKeyEnd, Effect::kNothing, 568},
        {kKeyUp, Effect::kScrolledUp, 567},
        {kKeyDown, Effect::kScrolledDown, 568},
        {kKeyHome, Effect::kRepainted, 0},
    };
    load(kBuiltInLines);
    // The screen is covered again after each record, so the rows of a turn show just what was
    // written since the turn before.
    record_turns(Scribble::kEveryTurn);
    for (const OutputCase& c : cases) {
        press({c.key});
    }
    press({kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search);

    ASSERT_EQ(turns.size(), std::size(cases) + 1);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const OutputCase& c = cases[k];
        SCOPED_TRACE(testing::Message() << "key " << k + 1 << " (" << c.key << ")");
        const Turn& before = turns[k];
        const Turn& after = turns[k + 1];
        EXPECT_EQ(after.top_line, c.top_line);
        // Scribbles would still stand in columns 77 to 79 if the percentage had not been written
        // after this key.
        EXPECT_NE(after.percentage, "###");
        const std::size_t new_moves = after.moves - before.moves;
        // Starts from a page nobody has touched; the scroll cases below then replace the one row
        // they expect to be new.
        std::vector<std::string> expected(viewer::kPageLines, kScribbleRow);
        switch (c.effect) {
            case Effect::kNothing:
                EXPECT_EQ(new_moves, 0u);
                EXPECT_EQ(after.rows, expected);
                break;
            case Effect::kScrolledDown: {
                EXPECT_EQ(new_moves, 1u);
                // Without a new move the index before.moves would lie past the end of the recorded
                // moves.
                if (new_moves == 0) {
                    break;
                }
                const auto& move = machine.moves[before.moves];
                EXPECT_EQ((std::vector<int>{move.left, move.top, move.right, move.bottom,
                                            move.new_left, move.new_top}),
                          (std::vector<int>{1, 5, 80, 25, 1, 4}));
                expected[21] = padded(c.top_line + 21);
                EXPECT_EQ(after.rows, expected);
                break;
            }
            case Effect::kScrolledUp: {
                EXPECT_EQ(new_moves, 1u);
                if (new_moves == 0) {
                    break;
                }
                const auto& move = machine.moves[before.moves];
                EXPECT_EQ((std::vector<int>{move.left, move.top, move.right, move.bottom,
                                            move.new_left, move.new_top}),
                          (std::vector<int>{1, 4, 80, 24, 1, 5}));
                // The mirror image: rows 4 to 24 move down by one and the line at the new top
                // appears in row 4, index 0.
                expected[0] = padded(c.top_line);
                EXPECT_EQ(after.rows, expected);
                break;
            }
            case Effect::kRepainted:
                EXPECT_EQ(new_moves, 0u);
                expect_page(after.rows, after.row_attributes, c.top_line);
                break;
        }
    }
}

TEST_F(ViewerTest, PercentageIsWrittenAgainBeforeEveryKey) {
    load(kBuiltInLines);
    record_turns(Scribble::kEveryTurn);
    press({kKeyUp, 'x', kKeyPageDown, kKeyEnd, kKeyDown});
    press({kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search);
    std::vector<std::string> shown;
    for (const Turn& turn : turns) {
        shown.push_back(turn.percentage);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"  4", "  4", "  4", "  7", "100", "100"}));
}

TEST_F(ViewerTest, SearchKeyRewritesTheStatusBarAndThePage) {
    load(kBuiltInLines);
    record_turns(Scribble::kEveryTurn);
    // If the first Esc goes to the search, the second one leaves the viewer;
    // either way the last turn is the one after the search.
    press({kKeyPageDown, input::kKeyF1, kKeyEsc, kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search);
    // The least that must be there: the start, the turn after PgDn and the turn after the search.
    ASSERT_GE(turns.size(), 3u);
    const Turn& after = turns.back();
    // The turn before was scribbled over, so the full text can stand here only if it was written
    // anew. The status stops at column 76 and leaves the percentage out.
    EXPECT_EQ(after.status,
              " Quit ESC\u2502Search F1\u2502Print F2\u2502 Scroll "
              "[Mouse \u2191 \u2193 PgUp-PgDn Home-End] \u2502% Read ");
    expect_page(after.rows, after.row_attributes, after.top_line);
}

// The search settings belong to whoever runs the viewer: a second F1 opens
// the dialog on the text and the case choice of the first, so Enter, Enter
// searches again at once, and the caller finds them afterwards.
TEST_F(ViewerTest, SecondSearchStartsFromTheFirstOnesTextAndChoice) {
    load(kBuiltInLines);
    press({input::kKeyF1});
    machine.type("ring\r \r");  // case-sensitive; no line holds it: the end box
    press({input::kKeyF1});
    machine.type("\r\r");  // an empty field would refuse both and wait on
    press({kKeyEsc});
    // Reading on with no keys left ends in an InputExhausted exception, so this also shows that
    // the keys queued above were enough to get out of both searches and the viewer.
    EXPECT_NO_THROW(viewer::run_viewer(document, viewer_windows, search));
    EXPECT_TRUE(machine.keys.empty());
    EXPECT_STREQ(search.text, "ring");
    // The pattern keeps its small letters because the search is case-sensitive; a folding search
    // compares against capitals.
    EXPECT_STREQ(search.pattern, "ring");
    EXPECT_EQ(search.case_sensitive, 1);
}

TEST_F(ViewerTest, PrintKeyRepaintsNothing) {
    struct PrinterCase {
        const char* name;
        std::uint8_t status;
    };
    const PrinterCase cases[] = {
        {"printer ready", console::kPrinterSelected | console::kPrinterNotBusy},
        {"printer not ready", console::kPrinterTimeOut},
    };
    for (const PrinterCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        load(kBuiltInLines);
        machine.printer_status = c.status;
        // Scribbling happens on the first turn alone, before F2 is read. What printing or the
        // viewer writes after that stays visible to the end.
        record_turns(Scribble::kFirstTurn);
        // Printing may look at the keyboard while it sends; Esc comes only
        // once the page has been ejected (or nothing was sent at all).
        auto record = machine.on_key_check;
        // Wraps the recorder, copied above because this assignment replaces it. The check for
        // waiting keys holds Esc back until F2 has been read; after that it needs either an
        // untouched printer or a form feed, byte 12, as the last byte sent.
        machine.on_key_check = [record](console::VirtualConsole& m) {
            record(m);
            if (m.keys.empty() && (m.printer_bytes.empty() || m.printer_bytes.back() == 12)) {
                m.type_byte(kKeyEsc);
            }
        };
        press({input::kKeyF2});
        viewer::run_viewer(document, viewer_windows, search);
        EXPECT_EQ(text(2, 1, 76), std::string(76, kScribble));
        EXPECT_EQ(text(2, 80, 80), "#");
        // The three percentage columns are the one place rewritten after the scribble; the columns
        // on both sides of them still hold it.
        EXPECT_EQ(text(2, 77, 79), "  4");
        for (int row = 4; row <= console::kRows; ++row) {
            SCOPED_TRACE(testing::Message() << "screen row " << row);
            EXPECT_EQ(text(row), kScribbleRow);
            EXPECT_EQ(attributes(row), repeat_attribute(kScribbleAttribute, console::kColumns));
        }
    }
}

TEST_F(ViewerTest, WithoutAMouseKeysAreReadDirectly) {
    load(kBuiltInLines);
    press({kKeyPageDown, kKeyDown, 'z', kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search);
    EXPECT_EQ(document.top_line, 23);
    expect_screen_page(23);
    // The one move is the Down from 22 to 23. PgDn repaints without moving a rectangle, and z does
    // nothing.
    EXPECT_EQ(machine.moves.size(), 1u);
    EXPECT_TRUE(machine.keys.empty());
}

TEST_F(ViewerTest, EveryMouseReadingWithVerticalMotionIsOneLine) {
    load(kBuiltInLines);
    machine.install_mouse_driver();
    // Each pair is horizontal and then vertical motion. Just the sign of the second number counts:
    // 300 and 1 both go down one line. -32768 is the lowest 16-bit value and has no positive
    // counterpart in 16 bits, so it would upset code that negates it.
    machine.mouse_readings = {{0, 300}, {0, 1}, {-20, -7}, {40, 0}, {0, 1}, {3, -32768}};
    // Esc arrives once the mouse has stopped.
    machine.on_key_check = [](console::VirtualConsole& m) {
        // Checking for waiting keys as well keeps a second Esc from being queued while the first
        // is still unread.
        if (m.mouse_readings.empty() && m.keys.empty()) {
            m.type_byte(kKeyEsc);
        }
    };
    viewer::run_viewer(document, viewer_windows, search);
    EXPECT_EQ(document.top_line, 1);
    std::vector<int> move_tops;
    for (const auto& move : machine.moves) {
        move_tops.push_back(move.top);
    }
    // Down, down, up, (sideways: nothing), down, up.
    EXPECT_EQ(move_tops, (std::vector<int>{5, 5, 4, 5, 4}));
    expect_screen_page(1);
}

TEST_F(ViewerTest, QueuedKeysWaitWhileTheMouseMoves) {
    load(kBuiltInLines);
    record_turns(Scribble::kNever);
    machine.mouse_readings = {{0, 4}, {0, 4}};
    press({kKeyPageDown, kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].top_line, 2);
    EXPECT_EQ(turns[1].top_line, 24);
    expect_screen_page(24);
}

// Reports as a terminal sends them, however many come in one read: each one
// with vertical motion is a reading of its own and moves one line; queued
// keys wait until the readings are done.
TEST_F(ViewerTest, EachMouseReportWithVerticalMotionMovesOneLine) {
    constexpr int kMotion = 35;
    constexpr int kWheelUp = 64;
    constexpr int kWheelDown = 65;
    struct Case {
        const char* name;
        std::vector<console::MouseReport> reports;
        std::vector<int> keys;
        std::vector<int> top_lines;  // at each key read
    };
    const std::vector<console::MouseReport> five_down(5, {kWheelDown, 10, 10, false});
    // Motion is the change between two reports, so the first of a pair only gives the starting
    // point: from row 1 to row 14 is a single reading and one line. Five notches and a queued PgDn
    // give 5 and then 27, and 2000 notches stop at the last page, 568.
    const Case cases[] = {
        {"a burst of five wheel notches", five_down, {}, {5}},
        {"one report that crossed 13 rows",
         {{kMotion, 10, 1, false}, {kMotion, 10, 14, false}},
         {},
         {1}},
        {"sideways motion only", {{kMotion, 1, 5, false}, {kMotion, 40, 5, false}}, {}, {0}},
        {"down five, up two",
         {five_down[0],
          five_down[0],
          five_down[0],
          five_down[0],
          five_down[0],
          {kWheelUp, 10, 10, false},
          {kWheelUp, 10, 10, false}},
         {},
         {3}},
        {"queued keys wait for the readings", five_down, {kKeyPageDown}, {5, 27}},
        {"more notches than the document has lines",
         std::vector<console::MouseReport>(2000, {kWheelDown, 10, 10, false}),
         {},
         {568}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        load(kBuiltInLines);
        record_turns(Scribble::kNever);
        machine.report_mouse(c.reports);
        press(c.keys);
        press({kKeyEsc});
        viewer::run_viewer(document, viewer_windows, search);
        std::vector<int> top_lines;
        for (const Turn& turn : turns) {
            top_lines.push_back(turn.top_line);
        }
        EXPECT_EQ(top_lines, c.top_lines);
        // The last turn is recorded just before Esc is read, so its page is the one still on the
        // screen.
        expect_screen_page(c.top_lines.back());
    }
}

TEST_F(ViewerTest, KeyReaderSleepsInsteadOfSpinning) {
    load(kBuiltInLines);
    machine.install_mouse_driver();
    // Set by hand because the reader is called directly here, without the viewer run that looks
    // for the driver.
    input::g_mouse_present = 1;
    int key_checks = 0;
    // A reader that polled without sleeping would come back here for ever.
    machine.on_key_check = [&key_checks](console::VirtualConsole&) {
        if (++key_checks > 100) {
            throw std::runtime_error("the key reader keeps polling");
        }
    };
    // With no keys and no readings, a reader that waits for input gets InputExhausted from the
    // console after one check. One that polls reaches the 101st check and throws a different type,
    // so the test fails instead of hanging.
    EXPECT_THROW(viewer::read_viewer_key(), console::InputExhausted);
    EXPECT_EQ(key_checks, 1);
}

// One state of the mouse interrupt and the outcome expected from it. `functions` lists the driver
// calls in order from the first; with a mouse present more may follow.
struct DriverCase {
    const char* name;
    console::InterruptVector vector;
    std::int16_t reset_answer;
    std::vector<std::int16_t> functions;  // the first driver calls
    std::int16_t mouse_present;
};

TEST_F(ViewerTest, MouseDriverIsUsedOnlyWhenPresent) {
    // The third number of a vector is the byte found at its address; 207 is the opcode of IRET, a
    // handler that returns at once. In the first two cases the driver must not be called at all,
    // and in the third the reset call alone is allowed. Functions 0, 26 and 11 reset the driver,
    // set the sensitivity and read the motion.
    const DriverCase cases[] = {
        {"vector 0000:0000", {0, 0, 0xEB}, -1, {}, 0},
        {"vector at a lone IRET", {0xC800, 0x0010, 207}, -1, {}, 0},
        {"reset answers 0", {0xC800, 0x0010, 0xEB}, 0, {0}, 0},
        {"driver installed", {0xC800, 0x0010, 0xEB}, -1, {0, 26, 11}, 1},
    };
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        load(kBuiltInLines);
        machine.vector = c.vector;
        machine.driver_reset_answer = c.reset_answer;
        // The same downward reading waits in each case, so the final top line tells whether the
        // mouse was used: 1 from the key alone, 2 with the mouse.
        machine.mouse_readings = {{0, 2}};
        press({kKeyDown, kKeyEsc});
        viewer::run_viewer(document, viewer_windows, search);
        EXPECT_EQ(input::g_mouse_present, c.mouse_present);
        EXPECT_EQ(machine.vector_reads, 1);
        EXPECT_GE(machine.mouse_calls.size(), c.functions.size());
        if (machine.mouse_calls.size() < c.functions.size()) {
            continue;
        }
        for (std::size_t i = 0; i < c.functions.size(); ++i) {
            EXPECT_EQ(machine.mouse_calls[i].ax, c.functions[i]);
        }
        if (c.mouse_present == 0) {
            // The list must be complete here: once the mouse is found absent, the viewer makes no
            // further driver calls.
            EXPECT_EQ(machine.mouse_calls.size(), c.functions.size());
            // The key Down alone moved the page.
            EXPECT_EQ(document.top_line, 1);
        } else {
            const console::MouseRegisters& sensitivity = machine.mouse_calls[1];
            EXPECT_EQ((std::vector<int>{sensitivity.bx, sensitivity.cx, sensitivity.dx}),
                      (std::vector<int>{15, 15, 15}));
            // After the reset and the sensitivity, the rest of the session may do nothing but read
            // the motion.
            for (std::size_t i = 2; i < machine.mouse_calls.size(); ++i) {
                EXPECT_EQ(machine.mouse_calls[i].ax, 11);
            }
            // The mouse reading and the key Down.
            EXPECT_EQ(document.top_line, 2);
        }
    }
}

// A run of the whole program with its complete list of driver calls, so an extra or missing call
// fails as well as a wrong value.
struct RunCase {
    const char* name;
    bool driver;
    std::vector<std::vector<int>> calls;  // ax, bx, cx, dx of each driver call
};

// Through the whole program: Enter at the menu, Esc in the viewer, a key at
// the closing screen. The viewer sets the sensitivity to 15 and the end of
// the program back to 50, only when there is a driver.
TEST_F(ViewerTest, SensitivityIsFifteenInTheViewerAndFiftyAtTheEnd) {
    const RunCase cases[] = {
        {"driver installed",
         true,
         {{0, 0, 0, 0}, {26, 15, 15, 15}, {11, 0, 0, 0}, {26, 50, 50, 50}}},
        {"no driver", false, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        if (c.driver) {
            machine.install_mouse_driver();
        }
        // One key for each stage of the program. No document is loaded here, since the program
        // under test brings up its own.
        press({input::kKeyEnter, kKeyEsc, input::kKeyEnter});
        EXPECT_EQ(app::run_program(), 0);
        std::vector<std::vector<int>> calls;
        for (const console::MouseRegisters& call : machine.mouse_calls) {
            calls.push_back({call.ax, call.bx, call.cx, call.dx});
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(input::g_mouse_present, c.driver ? 1 : 0);
        // All three keys must have been used; one left over would mean that a stage ended without
        // waiting for its key.
        EXPECT_TRUE(machine.keys.empty());
    }
}

}  // namespace
