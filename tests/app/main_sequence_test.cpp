#include "app/main_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/screen_recorder.h"
#include "format/code_page.h"
#include "screen/window.h"
#include "tests/support/fixture.h"
#include "text/text_file.h"
#include "viewer/document.h"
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

// The text of screen row 4 (the viewer's first document row) in a snapshot.
std::string first_row(const console::ScreenSnapshot& snapshot) {
    std::string row;
    for (int column = 0; column < console::kColumns; ++column) {
        row.push_back(static_cast<char>(snapshot.cells[2 * (3 * console::kColumns + column)]));
    }
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// A text as doxview FILE converts it, and the document over it, which
// points into the converted text (so the record is never copied).
struct ConvertedFile {
    text::TextFile file;
    viewer::Document document;
    explicit ConvertedFile(const std::string& bytes)
        : file(text::convert_text_file("numbers.txt", bytes)),
          document(viewer::document_from_table(
              file.parsed.text.data(), file.parsed.text.size(), file.parsed.starts.data(),
              static_cast<viewer::LineNumber>(file.parsed.line_count()))) {}
    ConvertedFile(const ConvertedFile&) = delete;
    ConvertedFile& operator=(const ConvertedFile&) = delete;
};

// "line 1" to "line 50".
std::string fifty_lines() {
    std::string numbers;
    for (int line = 1; line <= 50; ++line) {
        numbers += "line " + std::to_string(line) + "\n";
    }
    return numbers;
}

TEST_F(MainSequenceTest, AGivenDocumentOpensAtItsLineWithOrWithoutTheMenu) {
    ConvertedFile numbers(fifty_lines());
    viewer::Document& numbered = numbers.document;
    struct Run {
        const char* what;
        bool view_only;
        long first_line;
        std::vector<std::uint8_t> keys;
        std::string first_row;  // when the viewer first waits
    };
    const std::vector<Run> runs = {
        {"--view +10: the viewer at line 10 until Esc", true, 10, {27}, "line 10"},
        {"+40: past the last full page, the last page", true, 40, {27}, "line 29"},
        {"the menu, then the viewer at line 5", false, 5, {'\r', 27, 'x'}, "line 5"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        SetUp();
        recorder.snapshots.clear();
        recorder.keys.assign(run.keys.begin(), run.keys.end());
        app::ProgramStart start;
        start.document = &numbered;
        start.view_only = run.view_only;
        start.first_line = run.first_line;
        EXPECT_EQ(app::run_program(start), 0);
        EXPECT_TRUE(recorder.keys.empty());
        ASSERT_GE(recorder.snapshots.size(), run.view_only ? 1u : 2u);
        EXPECT_EQ(first_row(recorder.snapshots[run.view_only ? 0 : 1]), run.first_row);
        // Without the menu there is no closing screen and no farewell: the
        // screen is left blank, with the normal cursor.
        if (run.view_only) {
            EXPECT_EQ(recorder.snapshots.size(), 1u);
            for (int row = 1; row <= console::kRows; ++row) {
                EXPECT_EQ(text(row), std::string(console::kColumns, ' ')) << "row " << row;
            }
            EXPECT_EQ(console::state().cursor_shape, console::kCursorNormal);
        } else {
            EXPECT_EQ(text(1, 1, 34), "Thanks for choosing VEK/Moonbrake!");
        }
    }
}

// A file given on the command line is read as a pager reads it: straight
// in the viewer, out at Esc, nothing of the built-in game on any screen;
// --framed puts the program's own menu, closing screen and farewell around
// it, with the file's name written on them.
TEST_F(MainSequenceTest, AFileHasAFrameOfItsOwn) {
    ConvertedFile numbers(fifty_lines());
    viewer::Document& numbered = numbers.document;
    // The built-in game's words, which no screen of a file may show.
    const std::vector<std::string> game_words = {"MOONBRAKE",           "M O O N",
                                                 "Thanks for choosing", "VEK",
                                                 "Use our own viewer",  "Create ASCII DoX"};
    const auto shows_game = [&](const console::ScreenSnapshot& snapshot) {
        std::string cells;
        for (int cell = 0; cell < console::kCells; ++cell) {
            cells.push_back(static_cast<char>(snapshot.cells[2 * cell]));
        }
        for (const std::string& word : game_words) {
            if (cells.find(word) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    struct Run {
        const char* what;
        bool framed;
        std::vector<std::uint8_t> keys;
        std::size_t waits;  // screens waited on: the viewer's, and the frame's
    };
    const std::vector<Run> runs = {
        {"a file: the viewer until Esc, then a blank screen", false, {27}, 1},
        {"--framed: menu, viewer, closing screen, farewell", true, {'\r', 27, 'x'}, 3},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        SetUp();
        recorder.snapshots.clear();
        recorder.keys.assign(run.keys.begin(), run.keys.end());
        app::ProgramStart start;
        start.document = &numbered;
        start.file_name = "numbers.txt";
        start.framed = run.framed;
        start.first_line = 5;
        EXPECT_EQ(app::run_program(start), 0);
        EXPECT_TRUE(recorder.keys.empty());
        ASSERT_EQ(recorder.snapshots.size(), run.waits);
        for (const console::ScreenSnapshot& snapshot : recorder.snapshots) {
            EXPECT_FALSE(shows_game(snapshot));
        }
        EXPECT_EQ(first_row(recorder.snapshots[run.framed ? 1 : 0]), "line 5");
        EXPECT_EQ(console::state().cursor_shape, console::kCursorNormal);
        if (!run.framed) {
            for (int row = 1; row <= console::kRows; ++row) {
                EXPECT_EQ(text(row), std::string(console::kColumns, ' ')) << "row " << row;
            }
            continue;
        }
        // The menu with the name centred in its room on row 15 and the first
        // bar lit on row 21; the closing screen with the name on row 13.
        const std::string name = "numbers.txt";
        const int name_column = 9 + (64 - static_cast<int>(name.size())) / 2;
        const auto with_name = [&](Screen screen, int row) {
            for (std::size_t i = 0; i < name.size(); ++i) {
                const int cell =
                    (row - 1) * console::kColumns + name_column - 1 + static_cast<int>(i);
                screen[2 * cell] = static_cast<std::uint8_t>(name[i]);
                screen[2 * cell + 1] = 0x0E;
            }
            return screen;
        };
        Screen menu = with_name(shown("file_menu"), 15);
        for (int column = 28; column <= 49; ++column) {
            menu[2 * (20 * console::kColumns + column - 1) + 1] = 0x1F;
        }
        EXPECT_EQ(cells_of(recorder.snapshots.front()), menu);
        EXPECT_EQ(cells_of(recorder.snapshots.back()), with_name(shown("file_closing"), 13));
        EXPECT_EQ(text(1), "doxview closed numbers.txt. Happy reading!" + std::string(38, ' '));
        EXPECT_EQ(attributes(1, 1, 42), repeat_attribute(0x0B, 7) + repeat_attribute(0x07, 8) +
                                            repeat_attribute(0x0F, 11) +
                                            repeat_attribute(0x07, 16));
        for (int row = 2; row <= console::kRows; ++row) {
            EXPECT_EQ(text(row), std::string(console::kColumns, ' ')) << "row " << row;
        }
    }
}

// A file shown in another code page gets the frame's screens as they are
// drawn: each cell shows the glyph the code page 437 image has, the half
// blocks a code page lacks as full blocks; the file's name, written in 437,
// is moved the same way.
TEST_F(MainSequenceTest, TheFramesScreensShowTheSameGlyphsInTheFilesCodePage) {
    ConvertedFile one("one\n");
    viewer::Document& numbered = one.document;
    const auto menu_glyphs = [&](int code_page) {
        SetUp();
        recorder.snapshots.clear();
        recorder.keys = {'\r', 27, 'x'};
        app::ProgramStart start;
        start.document = &numbered;
        start.file_name = "caf\xc3\xa9.txt";
        start.framed = true;
        start.code_page = code_page;
        EXPECT_EQ(app::run_program(start), 0);
        std::vector<char32_t> glyphs(console::kCells);
        for (int cell = 0; cell < console::kCells; ++cell) {
            glyphs[cell] =
                format::code_page_glyph(code_page, recorder.snapshots.front().cells[2 * cell]);
        }
        return glyphs;
    };
    const std::vector<char32_t> drawn = menu_glyphs(437);
    ASSERT_NE(std::find(drawn.begin(), drawn.end(), U'\u00E9'), drawn.end());
    for (const int code_page : {866, 850}) {
        SCOPED_TRACE(code_page);
        std::vector<char32_t> expected = drawn;
        for (char32_t& glyph : expected) {
            const bool half_block = glyph == U'\u258C' || glyph == U'\u2590';
            if (format::unicode_to_code_page(code_page, glyph) < 0) {
                glyph = half_block ? U'\u2588' : U'?';
            }
        }
        EXPECT_EQ(menu_glyphs(code_page), expected);
    }
    console::select_code_page(437);
}

}  // namespace
