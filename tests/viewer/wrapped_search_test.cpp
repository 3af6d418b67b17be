/*
 * Checks that an interactive search finds phrases crossing the rows of a wrapped line and colours
 * exactly the cells they cover. A text with a few long lines goes through the text intake and
 * becomes a document that carries its row joints. Scripted keys then drive the search while a
 * recorder keeps a screen per key read. The number of screens tells whether a page was shown, and
 * the last one is compared cell by cell.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/screen_recorder.h"
#include "tests/support/fixture.h"
#include "text/text_file.h"
#include "viewer/document.h"
#include "viewer/search_mode.h"

namespace {

using console::ScreenRecorder;
using console::ScreenSnapshot;

// The padding counts: these 18 characters fill columns 31 to 48, the span the test reads back.
constexpr const char* kEndMessage = "  End of Search!  ";

// A text of `count` short numbered lines, "filler 000" on, with `long_lines`
// put in place of some of them, taken in as doxview takes a file.
std::string text_with(int count, const std::vector<std::pair<int, std::string>>& long_lines) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "filler %03d", i);
        lines.emplace_back(number);
    }
    for (const auto& [at, line] : long_lines) {
        // Replaces a line rather than inserting one, so the other lines keep their indices; `at`
        // must be below `count`, as the access is unchecked.
        lines[static_cast<std::size_t>(at)] = line;
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class WrappedSearchTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        keyboard = ScreenRecorder{ScreenRecorder::Moment::kEveryKeyRead};
        console::install_backend(&keyboard);
        use_viewer_windows();
    }
    void TearDown() override {
        // The console was given the address of a member, so another backend takes its place before
        // the fixture is destroyed.
        console::install_backend(&machine);
        ConsoleTest::TearDown();
    }

    void load_text(const std::string& source) {
        file = text::convert_text_file("test.txt", source);
        // A reference, not a copy: the pointers taken below lead into `file`, which must stay
        // unchanged while `document` is in use.
        const text::ParsedText& lines = file.parsed;
        document =
            viewer::document_from_table(lines.text.data(), lines.text.size(), lines.starts.data(),
                                        static_cast<viewer::LineNumber>(lines.line_count()));
        document.continuations = lines.continuations.data();
        document.continuation_count = lines.continuations.size();
    }

    text::TextFile file;
    ScreenRecorder keyboard;
};

// A phrase that doxview's own wrapping split is found as the line holds it,
// its marks on the rows it covers; a match counts for the page it starts on.
TEST_F(WrappedSearchTest, APhraseSplitByTheWrappingIsFound) {
    const std::string x70(70, 'x');
    // Rows and columns count from 1, and both column ends are included.
    struct Mark {
        int row;  // screen row
        int first_column;
        int last_column;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> long_lines;
        viewer::LineNumber top_line;
        std::string phrase;
        viewer::LineNumber page;  // the first page shown, or -1 for none
        std::vector<Mark> marks;
    };
    // With the top line at 0, row 10 shows on screen row 14, since the page starts at screen row
    // 4. In the first case 70 x's and a space put "LETTER A" in columns 72 to 79; the break takes
    // the space in column 80, and "WITH GRAVE" fills columns 1 to 10 below. Row 21 lands on screen
    // row 25, the last, so only the first half of its match is visible.
    const std::vector<Case> cases = {
        {"split at a space",
         {{10, x70 + " LETTER A WITH GRAVE and more"}},
         0,
         "letter a with grave",
         0,
         {{14, 72, 79}, {15, 1, 10}}},
        {"split inside a word",
         {{10, std::string(75, 'q') + "NEEDLEHAY" + std::string(10, 'q')}},
         0,
         "needle",
         0,
         {{14, 76, 80}, {15, 1, 1}}},
        {"the indentation of a continuing row is no part of the line",
         {{10, "      " + std::string(69, 'x') + " tail " + std::string(76, 'y')}},
         0,
         "tail yyy",
         0,
         {{14, 77, 80}, {15, 7, 9}}},
        {"a match that starts on the page's last row counts for it",
         {{21, x70 + " LETTER A WITH GRAVE and more"}},
         0,
         "letter a with grave",
         0,
         {{25, 72, 79}}},
        {"a match that starts above the page does not",
         {{30, x70 + " LETTER A WITH GRAVE and more"}},
         31,
         "a with",
         -1,
         {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SetUp();
        load_text(text_with(100, row.long_lines));
        document.top_line = row.top_line;
        keyboard.snapshots.clear();
        // Escape is typed only when a page should appear, as that page waits for a key; a failed
        // search must return by itself after the second carriage return.
        keyboard.type(row.phrase + "\r\r" + (row.page >= 0 ? "\x1b" : ""));
        try {
            viewer::search_mode(document, viewer_windows, search);
        } catch (const console::InputExhausted&) {
            ADD_FAILURE() << "search mode waited for more keys";
            continue;
        }
        if (row.page < 0) {
            EXPECT_EQ(keyboard.snapshots.size(), row.phrase.size() + 2);
            EXPECT_EQ(document.top_line, row.top_line);
            continue;
        }
        EXPECT_EQ(document.top_line, row.page);
        // One screen per typed key: "needle" gives 6 + 2 + 1 = 9. Any other count means the last
        // screen is not the page to compare.
        if (keyboard.snapshots.size() != row.phrase.size() + 3) {
            ADD_FAILURE() << "no page shown";
            continue;
        }
        // Recorded as Escape was read, while the found page was still up.
        const ScreenSnapshot& shown = keyboard.snapshots.back();
        EXPECT_NE(shown.text(12, 31, 48), kEndMessage);
        // Red background (4) exactly on the marked cells of the page.
        for (int screen_row = 4; screen_row <= console::kRows; ++screen_row) {
            for (int column = 1; column <= console::kColumns; ++column) {
                bool marked = false;
                for (const Mark& mark : row.marks) {
                    marked = marked || (mark.row == screen_row && column >= mark.first_column &&
                                        column <= mark.last_column);
                }
                // The high four bits hold the background. Comparing for equality also catches red
                // cells outside the marks.
                EXPECT_EQ((shown.attribute_at(column, screen_row) >> 4) == 4, marked)
                    << "row " << screen_row << " column " << column;
            }
        }
    }
}

}  // namespace
