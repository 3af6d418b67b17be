// The viewer over a document that is still coming (a page's long document):
// it grows as it comes, the keys that need more wait for it, and a feed
// that fails stops the reading with nothing of it left on the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/virtual/virtual_console.h"
#include "input/keys.h"
#include "tests/support/fixture.h"
#include "viewer/document.h"
#include "viewer/pager.h"
#include "viewer/viewer.h"

namespace {

constexpr viewer::LineNumber kAll = std::numeric_limits<viewer::LineNumber>::max();

// A text of `lines` of which `shown` have come: more come only when the
// viewer waits for them (as much as it asks for), or, with `fail_waiting`,
// the text fails in the wait.
class ComingLines final : public viewer::TextFeed {
  public:
    ComingLines(const std::string& text, const std::vector<std::uint32_t>& starts,
                viewer::LineNumber shown)
        : text_(text), starts_(starts), shown_(shown) {}

    int descriptor() const override { return -1; }
    bool ended() const override { return !failed_ && shown_ == count(); }
    bool failed() const override { return failed_; }
    double share_read() const override {
        return static_cast<double>(shown_) / static_cast<double>(count());
    }
    bool read_on(viewer::Document& document, viewer::LineNumber /*rows*/) override {
        if (failed_) {
            return false;
        }
        const viewer::LineNumber before = document.line_count;
        const viewer::LineNumber top = document.top_line;
        const std::size_t end =
            shown_ == count() ? text_.size() : starts_[static_cast<std::size_t>(shown_)];
        document = viewer::document_from_table(text_.data(), end, starts_.data(), shown_);
        document.top_line = top;
        return document.line_count != before;
    }
    void wait_for_rows(viewer::Document& document, viewer::LineNumber rows) override {
        waits.push_back(rows);
        if (fail_waiting) {
            failed_ = true;
            document = {};
            return;
        }
        shown_ = std::min(rows, count());
        read_on(document, rows);
    }

    std::vector<viewer::LineNumber> waits;
    bool fail_waiting = false;

  private:
    viewer::LineNumber count() const { return static_cast<viewer::LineNumber>(starts_.size()); }

    const std::string& text_;
    const std::vector<std::uint32_t>& starts_;
    viewer::LineNumber shown_;
    bool failed_ = false;
};

class FedViewerTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        use_viewer_windows();
        std::vector<std::string> lines;
        for (int i = 1; i < 200; ++i) {
            lines.push_back("Line " + std::to_string(i));
        }
        lines.emplace_back("Line 200, the word zephyr");
        load_line_table(lines);
    }

    // The document as far as `shown` lines, with a feed for the rest.
    ComingLines coming(viewer::LineNumber shown) {
        ComingLines feed(table_text, table_starts, shown);
        feed.read_on(document, 0);
        return feed;
    }

    void press(const std::vector<int>& codes) {
        for (const int code : codes) {
            if (code >= input::kExtendedBase) {
                machine.type_extended(static_cast<std::uint8_t>(code - input::kExtendedBase));
            } else {
                machine.type_byte(static_cast<std::uint8_t>(code));
            }
        }
    }
};

// End, and a move down from the last page that has come, wait for what
// they need and then act on it; the read percentage is of the whole while
// it comes.
TEST_F(FedViewerTest, TheKeysThatNeedMoreWaitForItAndThenAct) {
    struct Case {
        const char* what;
        viewer::LineNumber shown;
        std::vector<int> keys;
        std::vector<viewer::LineNumber> waits;
        viewer::LineNumber top_line;
        const char* percentage;
    };
    const std::vector<Case> cases = {
        {"End", 66, {input::kKeyEnd}, {kAll}, 178, "100"},
        // A page down from the first page of 30 lines goes to their last
        // page without waiting; Down there waits for one line more. The
        // page then ends with line 31 of 200.
        {"Down at the end of what came",
         30,
         {input::kKeyPageDown, input::kKeyDown},
         {31},
         9,
         " 16"},
        {"PgDn at the end of what came", 22, {input::kKeyPageDown}, {44}, 22, " 22"},
        // 22 lines of the 66 that came, of 200: a ninth of the way.
        {"nothing that needs more", 66, {input::kKeyDown, input::kKeyUp}, {}, 0, " 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        machine = console::VirtualConsole();
        SetUp();
        ComingLines feed = coming(c.shown);
        press(c.keys);
        press({input::kKeyEsc});
        viewer::run_viewer(document, viewer_windows, search, 0, &feed);
        EXPECT_EQ(feed.waits, c.waits);
        EXPECT_EQ(document.top_line, c.top_line);
        EXPECT_EQ(text(2, 77, 79), c.percentage);
        EXPECT_EQ(text(4).substr(0, 9),
                  "Line " + std::to_string(c.top_line + 1) +
                      std::string(4 - std::to_string(c.top_line + 1).size(), ' '));
    }
}

// A search asks for its text first, then waits for the whole text, and
// finds a word of the last line.
TEST_F(FedViewerTest, ASearchWaitsOnceItsTextIsTypedAndFindsTheLastLine) {
    ComingLines feed = coming(66);
    press({input::kKeyF1});
    machine.type("zephyr\r\r");
    press({input::kKeyEsc, input::kKeyEsc});
    viewer::run_viewer(document, viewer_windows, search, 0, &feed);
    EXPECT_EQ(feed.waits, std::vector<viewer::LineNumber>{kAll});
    // Esc on the page shown makes it the top: the final page, with line 200.
    EXPECT_EQ(document.top_line, 178);
    EXPECT_TRUE(machine.keys.empty());
}

// A text that fails while the viewer waits for it: the screen is cleared, a
// message box says so, and the viewer ends without reading another key.
TEST_F(FedViewerTest, AFailedTextLeavesTheScreenWithAMessage) {
    ComingLines feed = coming(66);
    feed.fail_waiting = true;
    press({input::kKeyEnd, input::kKeyDown});
    viewer::run_viewer(document, viewer_windows, search, 0, &feed);
    EXPECT_EQ(machine.message_boxes, std::vector<std::string>{"  Document damaged!  "});
    for (int row = 1; row <= console::kRows; ++row) {
        EXPECT_EQ(text(row), std::string(console::kColumns, ' ')) << "row " << row;
    }
    EXPECT_EQ(machine.keys.size(), 2u);  // Down's 0 and scan code
    EXPECT_EQ(document.line_count, 0);
}

}  // namespace
