#include "app/main_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/screen_recorder.h"
#include "screen/window.h"
#include "tests/support/fixture.h"
#include "viewer/viewer.h"

namespace {

using Screen = std::vector<std::uint8_t>;

// The cells of a recorded screen, in the form the stored screens give.
Screen cells_of(const console::ScreenSnapshot& snapshot) {
    return {snapshot.cells.begin(), snapshot.cells.end()};
}

// A stored screen as it shows on a screen cleared to grey on black.
Screen shown(const std::string& name) {
    return testing_support::screen_from_source(name, 0x07);
}

class MainSequenceTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        console::install_backend(&recorder);
        // The export writes its file into the current folder.
        const auto scratch = std::filesystem::path(testing_support::scratch_folder());
        std::filesystem::create_directories(scratch);
        if (first_folder.empty()) {
            first_folder = std::filesystem::current_path();
        }
        std::filesystem::current_path(scratch);
    }

    void TearDown() override {
        std::filesystem::current_path(first_folder);
        ConsoleTest::TearDown();
    }

    std::filesystem::path first_folder;

    // A copy of the screen at each key read: the screens the program waited on.
    console::ScreenRecorder recorder{console::ScreenRecorder::Moment::kEveryKeyRead};
};

TEST_F(MainSequenceTest, RunsFromTheMenuThroughTheClosingScreenToTheFarewell) {
    struct Run {
        const char* what;
        std::vector<std::uint8_t> keys;
    };
    // Each activity reads what it needs (the viewer ends on Esc); the last
    // key read belongs to the closing screen.
    const std::vector<Run> runs = {
        {"Enter: read with the viewer until Esc, then a key", {'\r', 27, 'x'}},
        {"Down, Enter: the export and its key, then a key", {0, 80, '\r', 'k', 'x'}},
        // The export's wait takes the 0 of an extended key; its scan code
        // ends the closing screen's wait at once.
        {"Up, Enter: the export ended by an extended key", {0, 72, '\r', 0, 59}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        SetUp();
        recorder.keys.assign(run.keys.begin(), run.keys.end());
        EXPECT_EQ(app::run_program(), 0);
        // The program keeps its two windows to the end; a test gives them back.
        screen::release_window(viewer::g_text_window);
        screen::release_window(viewer::g_status_window);
        EXPECT_TRUE(recorder.keys.empty());

        EXPECT_GE(recorder.snapshots.size(), 2u);
        if (recorder.snapshots.empty()) {
            continue;
        }
        // The menu with its first bar lit, then the closing screen waiting
        // for its key.
        Screen menu = shown("menu");
        for (int column = 28; column <= 49; ++column) {
            menu[2 * (17 * console::kColumns + column - 1) + 1] = 0x1F;
        }
        EXPECT_EQ(cells_of(recorder.snapshots.front()), menu);
        EXPECT_EQ(cells_of(recorder.snapshots.back()), shown("closing"));

        EXPECT_EQ(text(1, 1, 34), "Thanks for choosing VEK/Moonbrake!");
        EXPECT_EQ(attributes(1, 1, 34),
                  repeat_attribute(0x0E, 20) + "0C0F0907" + repeat_attribute(0x0B, 10));
        EXPECT_EQ(text(1, 35, 80), std::string(46, ' '));
        EXPECT_EQ(attributes(1, 35, 80), repeat_attribute(0x07, 46));
        for (int row = 2; row <= console::kRows; ++row) {
            EXPECT_EQ(text(row), std::string(console::kColumns, ' ')) << "row " << row;
            EXPECT_EQ(attributes(row), repeat_attribute(0x07, console::kColumns)) << "row " << row;
        }
        EXPECT_EQ(console::state().cursor_shape, console::kCursorNormal);
        EXPECT_EQ(console::state().cursor_column, 1);
        EXPECT_EQ(console::state().cursor_row, 1);
        EXPECT_TRUE(recorder.mouse_calls.empty());
    }
}

}  // namespace
