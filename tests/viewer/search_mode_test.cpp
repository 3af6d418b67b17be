/*
 * Runs the viewer's search mode from the dialog to the last page and checks which pages it stops
 * on, how matches are marked, when the end message appears and which top line the viewer is left
 * with. Most documents are made of numbered lines, so the digits on screen row 4 name the page
 * shown. run_search types the dialog's answers and the page keys in one go, then reads the
 * recorder's snapshots to rebuild the list of pages. Several tests repeat their cases over a stock
 * block and a line table, with a full TearDown and SetUp in between.
 */
#include "viewer/search_mode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/screen_recorder.h"
#include "format/document_block.h"
#include "screen/window.h"
#include "tests/support/fixture.h"
#include "viewer/document.h"
#include "viewer/search_dialog.h"
#include "viewer/viewer.h"

namespace {

using console::ScreenRecorder;
using console::ScreenSnapshot;
using testing_support::ConsoleTest;
using testing_support::repeat;

const std::string kEnter = "\r";
const std::string kEsc = "\x1b";
const std::string kSpace = " ";
// The zero byte is built by count because a literal that starts with one would be taken as an
// empty C string. P is 80, the scan code of the Down key.
const std::string kDown = std::string(1, '\0') + "P";

constexpr const char* kEndMessage = "  End of Search!  ";

// Lines that say which line they are ("017 ...") so that a screen tells
// which page it shows; `marked` lines carry `word` as well.
std::vector<std::string> numbered_lines(int count, const std::vector<int>& marked = {},
                                        const std::string& word = "needle") {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i);
        lines.push_back(std::string(number) + " plain words here");
    }
    for (int i : marked) {
        // The index is not checked, so each marked line must lie between 0 and count - 1.
        lines[static_cast<std::size_t>(i)] += " " + word;
    }
    return lines;
}

std::vector<int> every_22nd_line(int count) {
    std::vector<int> lines;
    for (int i = 0; i < count; i += viewer::kPageLines) {
        lines.push_back(i);
    }
    return lines;
}

// The pages of 590 lines from the first: every 22 lines up to 550, then the
// final page at 568, which overlaps the one before it.
std::vector<int> pages_of_590() {
    // The bound itself is left out, so 551 is needed to include 550. That makes 26 pages, and the
    // final one at 590 - 22 = 568 is the 27th.
    std::vector<int> pages = every_22nd_line(551);
    pages.push_back(568);
    return pages;
}

// The number at the start of screen row 4 (three digits or more), or -1
// when there is none.
int page_number(const ScreenSnapshot& s) {
    // Reads digits from column 1 until another character comes. "022 plain" stops at column 4 and
    // gives 22; the shade of paint_viewer_page stops at column 1 and gives -1.
    int number = 0;
    int column = 1;
    for (; column <= console::kColumns; ++column) {
        const std::uint8_t c = s.character_at(column, 4);
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + (c - '0');
    }
    return column > 3 ? number : -1;
}

// A stock block, and the line table that carries longer documents: the
// search must behave alike over both.
enum class Form { kStockBlock, kLineTable };
constexpr Form kBothForms[] = {Form::kStockBlock, Form::kLineTable};

const char* form_name(Form form) {
    return form == Form::kStockBlock ? "stock block" : "line table";
}

class SearchModeTest : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        keyboard = ScreenRecorder{};
        console::install_backend(&keyboard);
        use_viewer_windows();
    }
    void TearDown() override {
        // The usual console goes back in before the base class tears down, as the recorder dies
        // with this fixture.
        console::install_backend(&machine);
        ConsoleTest::TearDown();
    }

    // Stands in for the viewer's page: rows 4 to 25 filled with a shade in
    // a colour no search draws, so that an unchanged screen shows.
    void paint_viewer_page() {
        for (int row = 4; row <= console::kRows; ++row) {
            for (int column = 1; column <= console::kColumns; ++column) {
                // Rows and columns count from 1 and cells from 0, with two bytes per cell: row 4,
                // column 1 is cell 240, its character at byte 480 and its colour at 481.
                const int cell = (row - 1) * console::kColumns + (column - 1);
                console::g_screen[2 * cell] = 0xB1;
                console::g_screen[2 * cell + 1] = 0x2A;
            }
        }
    }

    struct Outcome {
        // A page appears once for each byte awaited on it, so a key that does nothing repeats the
        // number, and a two-byte key repeats it twice.
        std::vector<int> pages_waited_on;  // the page on screen at each key read
        bool end_message = false;
        viewer::LineNumber top_line = 0;
    };

    // Confirms `text` in the dialog (with the case choice already set), then
    // answers the pages with `page_keys`.
    Outcome run_search(viewer::LineNumber top_line, const std::string& text,
                       const std::string& page_keys) {
        // The search starts from the page the viewer shows, so the top line has to be set before
        // search_mode is called.
        document.top_line = top_line;
        keyboard.snapshots.clear();
        // The first Enter confirms the field and the second the case toggle, which leaves the
        // choice as the test set it.
        keyboard.type(text + kEnter + kEnter + page_keys);
        try {
            viewer::search_mode(document, viewer_windows, search);
        } catch (const console::InputExhausted&) {
            // Running out of keys is caught and reported, so the snapshots taken up to then are
            // still turned into an outcome for the test to compare.
            ADD_FAILURE() << "search mode waited for more keys";
        }
        EXPECT_TRUE(keyboard.keys.empty()) << "keys left over";

        Outcome outcome;
        // The dialog reads each character of the text and the two Enters. For "needle" that is 8
        // reads, so snapshots 0 to 7 belong to the dialog and number 8 is the first wait after it.
        const std::size_t dialog_reads = text.size() + 2;
        for (std::size_t i = dialog_reads; i < keyboard.snapshots.size(); ++i) {
            const ScreenSnapshot& s = keyboard.snapshots[i];
            // The end message is held by a delay and not by a key read, but a delay leaves a
            // snapshot too. It is told apart by its text in columns 31 to 48 and kept out of the
            // pages.
            if (s.text(12, 31, 48) == kEndMessage) {
                outcome.end_message = true;
                continue;
            }
            outcome.pages_waited_on.push_back(page_number(s));
        }
        outcome.top_line = document.top_line;
        return outcome;
    }

    void load(Form form, const std::vector<std::string>& lines) {
        if (form == Form::kStockBlock) {
            load_document(lines);
        } else {
            load_line_table(lines);
        }
    }

    ScreenRecorder keyboard;
};

TEST_F(SearchModeTest, PagesShownAndWhereTheViewerIsLeft) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        viewer::LineNumber top_line;
        std::string page_keys;
        std::vector<int> pages_waited_on;
        bool end_message;
        viewer::LineNumber top_line_after;
    };
    const std::vector<Case> cases = {
        {"a match only on the page on screen",
         numbered_lines(100, {30}),
         22,
         kSpace,
         {22},
         true,
         22},
        {"a match only above the page on screen", numbered_lines(100, {10}), 44, "", {}, true, 44},
        {"no match anywhere", numbered_lines(100), 0, "", {}, true, 0},
        {"Esc on a page with a match stays there",
         numbered_lines(100, {50, 90}),
         0,
         kEsc,
         {44},
         false,
         44},
        {"Space goes on to the next page with a match",
         numbered_lines(100, {50, 90}),
         0,
         kSpace + kEsc,
         {44, 78},
         false,
         78},
        {"every page of 590 lines from the first", numbered_lines(590, every_22nd_line(590)), 0,
         std::string(27, ' '), pages_of_590(), true, 0},
        {"a match on 568-571 is on both last pages",
         numbered_lines(590, {568, 571}),
         0,
         kSpace + kSpace,
         {550, 568},
         true,
         0},
        {"keys other than Space and Esc do nothing",
         numbered_lines(100, {30}),
         22,
         "x\r" + kDown + kEsc,
         {22, 22, 22, 22, 22},
         false,
         22},
        {"the empty document", {}, 0, "", {}, true, 0},
        {"a start on the final page looks at it once",
         numbered_lines(30, {10}),
         8,
         kSpace,
         {8},
         true,
         8},
        {"a short document is its own final page",
         numbered_lines(10, {9}),
         0,
         kSpace,
         {0},
         true,
         0},
        {"the final page overlaps the one before it",
         numbered_lines(50, {30}),
         0,
         kSpace + kEsc,
         {22, 28},
         false,
         28},
    };
    for (const Form form : kBothForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + form_name(form));
            // The framework has already called SetUp before the test body, so each entry first
            // undoes the standing setup and then makes its own.
            TearDown();
            SetUp();
            load(form, c.lines);
            const Outcome outcome = run_search(c.top_line, "needle", c.page_keys);
            EXPECT_EQ(outcome.pages_waited_on, c.pages_waited_on);
            EXPECT_EQ(outcome.end_message, c.end_message);
            EXPECT_EQ(outcome.top_line, c.top_line_after);
        }
    }
}

TEST_F(SearchModeTest, CancelledDialogChangesNothing) {
    load_document(numbered_lines(100, {30}));
    paint_viewer_page();
    document.top_line = 22;
    const ScreenSnapshot before = console::take_snapshot();
    // Esc comes while the field is still open. run_search cannot be used here, since it always
    // adds the two Enters that confirm the dialog.
    keyboard.type("needle" + kEsc);
    viewer::search_mode(document, viewer_windows, search);
    EXPECT_EQ(document.top_line, 22);
    // The whole screen is compared, so the status line on row 2 must be as it was too, not just
    // the page.
    EXPECT_EQ(std::memcmp(console::g_screen, before.cells.data(), before.cells.size()), 0);
}

// The block is not checked: a line count with its top bit set reads as
// -32768, a document without a page to show. The search ends at once,
// where stepping the page start by -32768 lines would go round for ever.
TEST_F(SearchModeTest, NegativeLineCountEndsTheSearchAtOnce) {
    document_block = format::build_block({"needle"});
    // The line count is stored low byte first, so 0x00 and 0x80 make 0x8000. The bytes are changed
    // before document_startup reads the block.
    document_block[4] = 0x00;
    document_block[5] = 0x80;
    document = viewer::document_startup(document_block.data());
    const Outcome outcome = run_search(0, "needle", "");
    EXPECT_TRUE(outcome.pages_waited_on.empty());
    EXPECT_TRUE(outcome.end_message);
    EXPECT_EQ(outcome.top_line, 0);
}

TEST_F(SearchModeTest, WritesTheSearchStatusLine) {
    load_document(numbered_lines(30));
    run_search(0, "needle", "");
    const std::string bar = "\u2502";
    // Read from the live screen after the search has returned, so the line is expected to stay
    // there.
    EXPECT_EQ(text(2), " [ SEARCH MODE ]" + std::string(11, ' ') + bar + " Find Again Space bar " +
                           bar + std::string(14, ' ') + "End Search ESC ");
    // 0x74 is red on light grey. It covers the 15 cells of the mode's name, then "Space bar" in
    // columns 41 to 49 and "ESC " in the last four; the six runs add up to 80.
    EXPECT_EQ(attributes(2), repeat_attribute(0x70, 1) + repeat_attribute(0x74, 15) +
                                 repeat_attribute(0x70, 24) + repeat_attribute(0x74, 9) +
                                 repeat_attribute(0x70, 27) + repeat_attribute(0x74, 4));
}

TEST_F(SearchModeTest, NothingFoundLeavesTheViewersPageUnderTheEndMessage) {
    load_document(numbered_lines(100));
    paint_viewer_page();
    const ScreenSnapshot before = console::take_snapshot();
    const Outcome outcome = run_search(0, "needle", "");
    ASSERT_TRUE(outcome.end_message);
    // The last snapshot was taken as the delay began, with the message still up.
    const ScreenSnapshot& message = keyboard.snapshots.back();
    EXPECT_EQ(message.attributes(12, 31, 48), repeat_attribute(0x70, 18));
    EXPECT_EQ(message.text(12, 31, 48), kEndMessage);
    EXPECT_EQ(message.text(11, 31, 48), repeat("\u2580", 18));
    // Pages without a match are searched but not drawn, so the viewer's own page is still visible
    // beside the message.
    EXPECT_EQ(message.text(4), before.text(4));
    EXPECT_EQ(keyboard.delays, std::vector<int>{1500});
    EXPECT_EQ(keyboard.bells, 1);
    // By now the message has been taken away, and the live screen must match the earlier one in
    // text and colour, including the cells the message covered.
    for (int row = 4; row <= console::kRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(text(row), before.text(row));
        EXPECT_EQ(attributes(row), before.attributes(row));
    }
}

TEST_F(SearchModeTest, ShowsThePageWithItsMatchesInRed) {
    std::vector<std::string> lines = numbered_lines(40, {3});
    // Replaces the marked line, so this is the only line that holds "at"; the other lines read
    // "plain words here".
    lines[3] = "003 the cat sat on the mat";
    load_document(lines);
    paint_viewer_page();
    run_search(0, "at", kEsc);
    const ScreenSnapshot& page = keyboard.snapshots.back();
    const std::string blank(80, ' ');
    for (int row = 4; row <= console::kRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::string& line = lines[static_cast<std::size_t>(row - 4)];
        EXPECT_EQ(page.text(row), line + std::string(console::kColumns - line.size(), ' '));
    }
    // "cat", "sat" and "mat": the a and t of each turn yellow on red.
    EXPECT_EQ(page.attributes(7), repeat_attribute(0x1E, 9) + repeat_attribute(0x4E, 2) +
                                      repeat_attribute(0x1E, 2) + repeat_attribute(0x4E, 2) +
                                      repeat_attribute(0x1E, 9) + repeat_attribute(0x4E, 2) +
                                      repeat_attribute(0x1E, 54));
    EXPECT_EQ(page.attributes(8), repeat_attribute(0x1E, console::kColumns));
}

// A document shorter than a page shows its lines and, below them, rows
// blank in the page colours, never the viewer's page behind it.
TEST_F(SearchModeTest, ShortDocumentPagesAreBlankBelowTheirLines) {
    // 21 lines leave a single blank row below them and 22 leave none, the two sides of a full
    // page.
    for (const int count : {1, 4, 21, 22}) {
        SCOPED_TRACE(testing::Message() << count << " lines");
        TearDown();
        SetUp();
        const std::vector<std::string> lines = numbered_lines(count, {count - 1});
        load_document(lines);
        paint_viewer_page();
        const Outcome outcome = run_search(0, "needle", kEsc);
        ASSERT_EQ(outcome.pages_waited_on, (std::vector<int>{0}));
        const ScreenSnapshot& page = keyboard.snapshots.back();
        for (int row = 4; row <= console::kRows; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const std::size_t line = static_cast<std::size_t>(row - 4);
            const std::string shown = line < lines.size() ? lines[line] : std::string();
            EXPECT_EQ(page.text(row), shown + std::string(console::kColumns - shown.size(), ' '));
            // The last line holds the match and so has red cells; its colours are left out of this
            // check, while its text is still compared above.
            if (line + 1 != lines.size()) {
                EXPECT_EQ(page.attributes(row), repeat_attribute(0x1E, console::kColumns));
            }
        }
    }
}

TEST_F(SearchModeTest, MarksEveryMatchWithoutOverlap) {
    struct Case {
        const char* name;
        std::string line;
        std::string text;
        std::int16_t case_sensitive;
        std::string marks;  // 'x' under each red cell of the line
    };
    // After a match the scan goes on behind it: in AAA the first two letters match and the one
    // left over is too short. The bracket case guards the fold, since [ and { differ only in bit
    // 0x20 and a fold without a range check would mark both. In code page 437, 0x82 and 0x90 are a
    // small and a capital accented e, which must not be folded together.
    const std::vector<Case> cases = {
        {"two matches in one line", "ring the bell, ring again", "ring", 0, "xxxx           xxxx"},
        {"AA in AAAA is two matches", "AAAA", "AA", 0, "xxxx"},
        {"AA in AAA is one match", "AAA", "AA", 0, "xx "},
        {"folded: THE, The and the alike", "THE The the", "the", 0, "xxx xxx xxx"},
        {"case-sensitive: only the", "THE The the", "the", 1, "        xxx"},
        {"case-sensitive capitals", "THE The the", "The", 1, "    xxx    "},
        {"only a-z fold, not the brackets", "[x] {x}", "{X}", 0, "    xxx"},
        {"code page 437 letters are left alone", "\x82t\x82 \x90T\x90", "t", 0, " x   x "},
        {"a match in the last columns", std::string(77, '.') + "end", "END", 0,
         std::string(77, ' ') + "xxx"},
    };
    for (const Form form : kBothForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + form_name(form));
            TearDown();
            SetUp();
            load(form, {c.line});
            search.case_sensitive = c.case_sensitive;
            const Outcome outcome = run_search(0, c.text, kEsc);
            EXPECT_EQ(outcome.pages_waited_on.size(), 1u);
            // Without a snapshot there is no last one to look at; the count check above has
            // already failed by then.
            if (keyboard.snapshots.empty()) {
                continue;
            }
            std::string expected;
            for (std::size_t column = 0; column < console::kColumns; ++column) {
                // The marks may be shorter than the row. Columns past their end count as unmarked,
                // so the rest of the 80 cells must be in the page colour.
                const bool red = column < c.marks.size() && c.marks[column] == 'x';
                expected += repeat_attribute(red ? 0x4E : 0x1E, 1);
            }
            EXPECT_EQ(keyboard.snapshots.back().attributes(4), expected);
        }
    }
}

// Documents past every 16-bit limit, built here as line tables: the last
// line is found on the final page (and only there, since an earlier page
// never reaches it), and a word that is nowhere ends the search.
TEST_F(SearchModeTest, LongDocumentsFromFirstPageToLastLine) {
    // 32767 is the largest signed 16-bit number, 32768 the first past it, and 65536 the first past
    // the unsigned range.
    for (const int count : {32767, 32768, 65536, 1000000}) {
        SCOPED_TRACE(testing::Message() << count << " lines");
        const int final_page = count - viewer::kPageLines;
        struct Case {
            const char* name;
            std::string text;
            std::string page_keys;
            std::vector<int> pages_waited_on;
            bool end_message;
            viewer::LineNumber top_line_after;
        };
        const std::vector<Case> cases = {
            {"the last line, folded", "needle", kSpace, {final_page}, true, 0},
            {"Esc there keeps the final page", "NEEDLE", kEsc, {final_page}, false, final_page},
            {"the first and the last line", "first", kSpace + kSpace, {0, final_page}, true, 0},
            {"a word that is nowhere", "zebra", "", {}, true, 0},
        };
        // The word is stored as "Needle", so both the small and the capital spelling typed below
        // find it only if document and pattern are folded.
        std::vector<std::string> lines = numbered_lines(count, {count - 1}, "Needle");
        lines.front() += " first";
        lines.back() += " first";
        TearDown();
        SetUp();
        // One document serves all the cases below. run_search sets the top line and clears the
        // snapshots each time, and each typed text replaces the one before.
        load_line_table(lines);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const Outcome outcome = run_search(0, c.text, c.page_keys);
            EXPECT_EQ(outcome.pages_waited_on, c.pages_waited_on);
            EXPECT_EQ(outcome.end_message, c.end_message);
            EXPECT_EQ(outcome.top_line, c.top_line_after);
        }
        // The final page as shown: its last row the last line, the match red.
        run_search(0, "needle", kEsc);
        const ScreenSnapshot& page = keyboard.snapshots.back();
        const std::string& last = lines.back();
        EXPECT_EQ(page.text(console::kRows),
                  last + std::string(console::kColumns - last.size(), ' '));
        // find counts from 0 and columns from 1. In "32766 plain words here Needle first" the word
        // is at 23, so its six letters stand in columns 24 to 29.
        const std::size_t at = last.find("Needle");
        EXPECT_EQ(
            page.attributes(console::kRows, static_cast<int>(at) + 1, static_cast<int>(at) + 6),
            repeat_attribute(0x4E, 6));
    }
}

// Rows read from elsewhere, as a file's are, in runs of `run_rows` rows
// laid out as a line table (the last run shorter).
class RowsInRuns final : public viewer::RowSource {
  public:
    // run_rows must not be zero, since rows are divided by it. 3000 lines in runs of 512 make five
    // full runs and a last one of 440 rows.
    RowsInRuns(const std::vector<std::string>& lines, std::size_t run_rows) : run_rows_(run_rows) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i % run_rows == 0) {
                texts_.emplace_back();
                starts_.emplace_back();
            }
            // The start is noted before the line is appended, so it is the offset of this row
            // within its own run. The zero byte added after the line ends the row.
            starts_.back().push_back(static_cast<std::uint32_t>(texts_.back().size()));
            texts_.back() += lines[i] + '\0';
        }
    }
    const char* row(viewer::LineNumber row, std::size_t& length) const override {
        const std::size_t run = static_cast<std::size_t>(row) / run_rows_;
        // The quotient picks the run and the remainder the row in it: with runs of 7, row 22 is
        // row 1 of run 3. The length leaves out the closing zero.
        const char* text =
            texts_[run].data() + starts_[run][static_cast<std::size_t>(row) % run_rows_];
        length = std::strlen(text);
        return text;
    }
    bool row_run(viewer::LineNumber row, viewer::RowRun& run) const override {
        const std::size_t at = static_cast<std::size_t>(row) / run_rows_;
        // Hands out the whole run that holds the row, not just the part from that row on. The
        // pointers lead into this object's own vectors, which do not change after construction, so
        // they are good for as long as it lives.
        run.text = texts_[at].data();
        run.size = texts_[at].size();
        run.starts = starts_[at].data();
        // The starts count from the run's text, so the caller needs the number of its first row:
        // row 1000 in runs of 512 is in run 1, which begins at row 512.
        run.first = static_cast<viewer::LineNumber>(at * run_rows_);
        run.count = static_cast<viewer::LineNumber>(starts_[at].size());
        return true;
    }

  private:
    std::size_t run_rows_;
    // Both vectors have one entry per run, and the same index in each belongs together.
    std::vector<std::string> texts_;
    std::vector<std::vector<std::uint32_t>> starts_;
};

// A file's rows scanned a run at a time find what the line table's one
// scan finds, page for page: matches on a run's first and last rows, on
// the rows around a page's edge, none at all, runs of one row and of many.
TEST_F(SearchModeTest, RowsReadInRunsAreSearchedAsALineTable) {
    std::vector<std::string> lines = numbered_lines(3000, {0, 6, 7, 21, 22, 511, 512, 2999});
    for (const std::size_t run_rows : {std::size_t{1}, std::size_t{7}, std::size_t{512}}) {
        // The text, and the pages that hold it (a Space for each).
        for (const auto& [text, pages] : std::vector<std::pair<std::string, std::size_t>>{
                 {"needle", 4}, {"zebra", 0}, {"021 plain", 3}}) {
            SCOPED_TRACE(testing::Message() << "runs of " << run_rows << ", " << text);
            load_line_table(lines);
            // The line table's result is the measure, so the same search runs over it first, with
            // the same start and keys.
            const Outcome expected = run_search(0, text, std::string(pages, ' '));
            const RowsInRuns rows(lines, run_rows);
            // The table pointers are null and only the line count is given, so the text can come
            // only from `rows`.
            document = viewer::document_from_table(nullptr, 0, nullptr,
                                                   static_cast<viewer::LineNumber>(lines.size()));
            document.rows = &rows;
            const Outcome outcome = run_search(0, text, std::string(pages, ' '));
            EXPECT_EQ(outcome.pages_waited_on, expected.pages_waited_on);
            EXPECT_EQ(outcome.end_message, expected.end_message);
        }
    }
}

}  // namespace
