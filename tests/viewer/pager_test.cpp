#include "viewer/pager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/virtual/screen_recorder.h"
#include "input/keys.h"
#include "tests/support/fixture.h"
#include "viewer/file_lines.h"
#include "viewer/pager_keys.h"
#include "viewer/viewer.h"

namespace {

using console::ScreenRecorder;
using console::ScreenSnapshot;
using viewer::PagerAction;
using viewer::PagerCommand;

// An action written short, for the table below.
struct Expected {
    PagerCommand command;
    long value = 0;  // the viewer key, or the number
};

Expected key(std::int16_t code) {
    return {PagerCommand::kViewerKey, code};
}
Expected act(PagerCommand command, long number = 0) {
    return {command, number};
}

// Each key of less's gives its action, typed numbers carried from one key
// to the next; the viewer's own keys pass as they are.
TEST(PagerKeys, LessKeysMapToTheViewersOrToTheirOwnActions) {
    using input::kKeyDown;
    using input::kKeyEnd;
    using input::kKeyHome;
    using input::kKeyPageDown;
    using input::kKeyPageUp;
    using input::kKeyUp;
    struct Case {
        const char* what;
        std::vector<std::int16_t> keys;
        std::vector<Expected> actions;
    };
    const std::vector<Case> cases = {
        {"page down",
         {' ', 'f', 6, 22, kKeyPageDown},
         {key(kKeyPageDown), key(kKeyPageDown), key(kKeyPageDown), key(kKeyPageDown),
          key(kKeyPageDown)}},
        {"page up", {'b', 2, kKeyPageUp}, {key(kKeyPageUp), key(kKeyPageUp), key(kKeyPageUp)}},
        {"line down",
         {'j', 'e', 14, 5, '\r'},
         {key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown), key(kKeyDown)}},
        {"line up", {'k', 'y', 16, 25}, {key(kKeyUp), key(kKeyUp), key(kKeyUp), key(kKeyUp)}},
        {"ends", {'g', '<', 'G', '>'}, {key(kKeyHome), key(kKeyHome), key(kKeyEnd), key(kKeyEnd)}},
        {"quit",
         {'q', 'Q', 27},
         {act(PagerCommand::kQuit), act(PagerCommand::kQuit), act(PagerCommand::kQuit)}},
        {"ZZ", {'Z', 'Z'}, {act(PagerCommand::kNothing), act(PagerCommand::kQuit)}},
        {"Z then another key drops the Z",
         {'Z', 'j', 'Z', 'x', 'Z'},
         {act(PagerCommand::kNothing), key(kKeyDown), act(PagerCommand::kNothing), key('x'),
          act(PagerCommand::kNothing)}},
        {"NUMBER g and G",
         {'4', '1', 'g', '7', 'G'},
         {act(PagerCommand::kDigits), act(PagerCommand::kDigits), act(PagerCommand::kLine, 41),
          act(PagerCommand::kDigits), act(PagerCommand::kLine, 7)}},
        {"NUMBER % and p; alone, the start",
         {'5', '0', '%', '9', 'p', 'p'},
         {act(PagerCommand::kDigits), act(PagerCommand::kDigits), act(PagerCommand::kPercent, 50),
          act(PagerCommand::kDigits), act(PagerCommand::kPercent, 9),
          act(PagerCommand::kPercent, 0)}},
        {"Esc drops the number and stays",
         {'1', '2', 27, 'g'},
         {act(PagerCommand::kDigits), act(PagerCommand::kDigits), act(PagerCommand::kDigits),
          key(kKeyHome)}},
        {"Backspace takes a digit back",
         {'1', '2', 8, 'g'},
         {act(PagerCommand::kDigits), act(PagerCommand::kDigits), act(PagerCommand::kDigits),
          act(PagerCommand::kLine, 1)}},
        {"another key uses the number up",
         {'3', 'j', 'g'},
         {act(PagerCommand::kDigits), key(kKeyDown), key(kKeyHome)}},
        {"more digits than a number takes",
         {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', 'g'},
         {act(PagerCommand::kDigits), act(PagerCommand::kDigits), act(PagerCommand::kDigits),
          act(PagerCommand::kDigits), act(PagerCommand::kDigits), act(PagerCommand::kDigits),
          act(PagerCommand::kDigits), act(PagerCommand::kDigits), act(PagerCommand::kDigits),
          act(PagerCommand::kDigits), act(PagerCommand::kDigits),
          act(PagerCommand::kLine, 9999999999L)}},
        {"search, again, where, keys, follow",
         {'/', input::kKeyF1, 'n', '=', 'h', 'F'},
         {act(PagerCommand::kSearch), act(PagerCommand::kSearch), act(PagerCommand::kSearchAgain),
          act(PagerCommand::kWhere), act(PagerCommand::kHelp), act(PagerCommand::kFollow)}},
        {"the viewer's other keys",
         {input::kKeyF2, kKeyUp, kKeyHome, 'x'},
         {key(input::kKeyF2), key(kKeyUp), key(kKeyHome), key('x')}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(row.keys.size(), row.actions.size());
        viewer::PagerTyping typing;
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "key " << i + 1);
            const PagerAction action = viewer::pager_action(typing, row.keys[i]);
            EXPECT_EQ(action.command, row.actions[i].command);
            if (action.command == PagerCommand::kViewerKey) {
                EXPECT_EQ(action.key, row.actions[i].value);
            } else if (action.command == PagerCommand::kLine ||
                       action.command == PagerCommand::kPercent) {
                EXPECT_EQ(action.number, row.actions[i].value);
            }
        }
    }
}

// The continuations of a document whose rows `rows` go on with the line
// above them.
std::vector<format::RowContinuation> continuations_at(const std::vector<std::uint32_t>& rows) {
    std::vector<format::RowContinuation> list;
    for (const std::uint32_t row : rows) {
        format::RowContinuation continuation;
        continuation.row = row;
        list.push_back(continuation);
    }
    return list;
}

// File lines against rows, wrapped lines anywhere: at the start, in runs, at
// the end.
TEST(FileLines, CountTheLinesOfTheFileNotTheRows) {
    struct Case {
        const char* what;
        viewer::LineNumber rows;
        std::vector<std::uint32_t> continued;
        std::vector<viewer::LineNumber> line_of_row;   // for each row
        std::vector<viewer::LineNumber> first_row_of;  // for each line, and one past
    };
    const std::vector<Case> cases = {
        {"no wraps", 3, {}, {0, 1, 2}, {0, 1, 2, 3}},
        {"line 0 over three rows", 5, {1, 2}, {0, 0, 0, 1, 2}, {0, 3, 4, 5}},
        {"two wrapped lines", 7, {2, 3, 5}, {0, 1, 1, 1, 2, 2, 3}, {0, 1, 4, 6, 7}},
        {"the last line wrapped", 4, {3}, {0, 1, 2, 2}, {0, 1, 2, 4}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::vector<format::RowContinuation> list = continuations_at(row.continued);
        viewer::Document document;
        document.line_count = row.rows;
        document.last_line = row.rows - 1;
        document.continuations = list.data();
        document.continuation_count = list.size();
        EXPECT_EQ(viewer::file_line_count(document),
                  static_cast<viewer::LineNumber>(row.first_row_of.size() - 1));
        for (viewer::LineNumber r = 0; r < row.rows; ++r) {
            EXPECT_EQ(viewer::file_line_of_row(document, r),
                      row.line_of_row[static_cast<std::size_t>(r)])
                << "row " << r;
        }
        for (std::size_t line = 0; line < row.first_row_of.size(); ++line) {
            EXPECT_EQ(
                viewer::first_row_of_file_line(document, static_cast<viewer::LineNumber>(line)),
                row.first_row_of[line])
                << "line " << line;
        }
    }
}

class PagerTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        keyboard = ScreenRecorder{ScreenRecorder::Moment::kEveryKeyRead};
        console::install_backend(&keyboard);
        use_viewer_windows();
    }
    void TearDown() override {
        console::install_backend(&machine);
        ConsoleTest::TearDown();
    }

    // "000 ...", "001 ...", 22 characters each, so that row 4 tells the page.
    void load(int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", i);
            lines.push_back(std::string(number) + " words on this line");
        }
        load_line_table(lines);
    }

    // The first row's line at each key read, `keys` typed.
    std::vector<int> tops_at_each_key(const std::string& keys) {
        keyboard.snapshots.clear();
        keyboard.type(keys);
        try {
            viewer::run_pager(document, viewer_windows, search, file);
        } catch (const console::InputExhausted&) {
            ADD_FAILURE() << "the pager waited for more keys";
        }
        std::vector<int> tops;
        for (const ScreenSnapshot& snapshot : keyboard.snapshots) {
            tops.push_back(std::stoi(snapshot.text(4, 1, 3)));
        }
        return tops;
    }

    ScreenRecorder keyboard;
    viewer::PagerFile file{"notes.txt"};
};

// less's keys move as less moves, on 100 lines (the last page from 78); q
// and ZZ end, and the line on each key read shows where the page was.
TEST_F(PagerTest, MovesAsLessDoes) {
    struct Case {
        const char* what;
        std::string keys;
        std::vector<int> tops;  // at each key read
    };
    const std::vector<Case> cases = {
        {"Space, b, j, k, q", " bjkq", {0, 22, 0, 1, 0}},
        {"G, g, ZZ", "GgZZ", {0, 78, 0, 0}},
        {"41g, then 7G, then a line past the end", "41g7G999gq", {0, 0, 0, 40, 40, 6, 6, 6, 6, 78}},
        {"50%, 0p", "50%0pq", {0, 0, 0, 50, 50, 0}},
        {"Esc drops a number, the next Esc ends", "5\x1bgj\x1b", {0, 0, 0, 0, 1}},
        {"f Ctrl-F Ctrl-V e Ctrl-N Enter y Ctrl-B",
         "f\x06\x16"
         "e\x0e\r"
         "y\x02q",
         {0, 22, 44, 66, 67, 68, 69, 68, 46}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SetUp();
        load(100);
        EXPECT_EQ(tops_at_each_key(row.keys), row.tops);
    }
}

// The digits show over the percentage while they are typed, and the bar
// comes back once they are used.
TEST_F(PagerTest, ShowsTheTypedNumberOnTheStatusBar) {
    load(100);
    tops_at_each_key("12gq");
    ASSERT_EQ(keyboard.snapshots.size(), 4U);
    EXPECT_EQ(keyboard.snapshots[1].text(2, 69, 80), "\u2502         1 ");
    EXPECT_EQ(keyboard.snapshots[2].text(2, 69, 80), "\u2502        12 ");
    EXPECT_EQ(keyboard.snapshots[3].text(2, 69, 80), "\u2502% Read  32 ");
}

// = names the file, the file lines on the page, their count and the byte
// where the page ends; wrapped rows count as the one line they are.
TEST_F(PagerTest, WhereBoxCountsFileLines) {
    load(100);
    const std::vector<format::RowContinuation> wrapped = continuations_at({1, 2});
    document.continuations = wrapped.data();
    document.continuation_count = wrapped.size();
    document.top_line = 0;
    // Rows 0-21 are file lines 1-20: rows 1 and 2 go on with line 1.
    EXPECT_EQ(viewer::where_text(document, file, 76), "notes.txt  lines 1-20 of 98  byte " +
                                                          std::to_string(22 * 23) + " of " +
                                                          std::to_string(100 * 23));
    viewer::PagerFile long_name{std::string(100, 'a') + "\x1b.txt"};
    const std::string where = viewer::where_text(document, long_name, 76);
    EXPECT_EQ(where.size(), 76U);
    EXPECT_EQ(where.substr(0, 3), "...");
    EXPECT_NE(where.find("aaa?.txt  lines 1-20"), std::string::npos) << where;
}

// In search mode q stops as Esc does, and n goes on as Space does; n in the
// viewer searches again from the page after the one on screen.
TEST_F(PagerTest, SearchTakesLessKeys) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i);
        lines.push_back(std::string(number) + (i % 30 == 10 ? " needle" : " hay"));
    }
    load_line_table(lines);
    // / needle Enter Enter: the page at 0 (line 10); n: the page at 22
    // (line 40); q stops there; n again: from 44, the page with line 70; q.
    keyboard.type("/needle\r\rnqnqq");
    try {
        viewer::run_pager(document, viewer_windows, search, file);
    } catch (const console::InputExhausted&) {
        ADD_FAILURE() << "the pager waited for more keys";
    }
    std::vector<std::string> firsts;
    for (const ScreenSnapshot& snapshot : keyboard.snapshots) {
        firsts.push_back(snapshot.text(4, 1, 3));
    }
    // The reads: /, 6 letters, Enter, Enter, then n on page 0, q on page 22,
    // n in the viewer at 22, q on page 66, q in the viewer at 66.
    ASSERT_EQ(firsts.size(), 14U);
    EXPECT_EQ(firsts[9], "000");
    EXPECT_EQ(firsts[10], "022");
    EXPECT_EQ(firsts[11], "022");
    EXPECT_EQ(firsts[12], "066");
    EXPECT_EQ(firsts[13], "066");
    EXPECT_EQ(document.top_line, 66);
}

// h opens the keys in a saved window; any key closes it and the page is
// as it was.
TEST_F(PagerTest, HelpWindowClosesOnAnyKey) {
    load(100);
    tops_at_each_key("hxq");
    ASSERT_EQ(keyboard.snapshots.size(), 3U);
    EXPECT_NE(keyboard.snapshots[1].text(5).find("leave the reader"), std::string::npos);
    EXPECT_EQ(keyboard.snapshots[2].cells, keyboard.snapshots[0].cells);
    for (int row = 0; row < viewer::kPagerHelpRowCount; ++row) {
        EXPECT_LE(std::string(viewer::kPagerHelpRows[row].what).size() + 31,
                  static_cast<std::size_t>(viewer::kPagerHelpWidth));
    }
}

// A file counted as the reader goes, read to its end already or not yet;
// a count to the end stops at once, as at Ctrl-C or a key typed meanwhile.
class CountedFeed : public viewer::TextFeed {
  public:
    explicit CountedFeed(bool ended) : ended_(ended) {}
    int descriptor() const override { return -1; }
    bool read_on(viewer::Document& /*document*/, viewer::LineNumber /*rows*/) override {
        return false;
    }
    bool ended() const override { return ended_; }
    double share_read() const override { return ended_ ? 1.0 : 0.5; }
    bool take_stop() override { return true; }

  private:
    bool ended_;
};

// F2 prints a file only once it is read to its end: a count stopped short
// of the end prints nothing, where it once printed the rows counted so far
// (with the rows read back from the file's end after them).
TEST_F(PagerTest, PrintsAFileOnlyWhenItIsReadWhole) {
    struct Case {
        const char* what;
        bool ended;
        bool printed;
    };
    const Case cases[] = {
        {"read to its end", true, true},
        {"count stopped short of the end", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(100);
        machine.printer_bytes.clear();
        CountedFeed feed(c.ended);
        file.feed = &feed;
        keyboard.type_extended(0x3C);  // F2
        keyboard.type("q");
        try {
            viewer::run_pager(document, viewer_windows, search, file);
        } catch (const console::InputExhausted&) {
            // A printout drops the keys typed while it runs, q too.
        }
        file.feed = nullptr;
        EXPECT_EQ(!machine.printer_bytes.empty(), c.printed);
    }
}

}  // namespace
