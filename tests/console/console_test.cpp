/*
 * These tests drive the console functions and check three things afterwards: the shared cell
 * buffer console::g_screen, the cursor and attribute in console::state(), and what the fixture's
 * machine recorded, such as moves, presents and bells. The fixture fills the buffer with a known
 * pattern before a test starts. Table tests that alter the screen call SetUp again for each case,
 * then take a snapshot, act and compare, and that order matters because the snapshot is the
 * expected result for untouched cells.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/virtual/virtual_console.h"
#include "tests/support/fixture.h"

namespace {

class ConsoleLayerTest : public testing_support::ConsoleTest {
  protected:
    // Every cell different: character from the column, attribute from the row.
    void SetUp() override {
        // The base set-up has to come first, so that nothing it does to the screen can overwrite
        // the pattern written below.
        ConsoleTest::SetUp();
        for (int row = 1; row <= console::kRows; ++row) {
            for (int column = 1; column <= console::kColumns; ++column) {
                // Coordinates count from 1 and a cell takes two bytes, character then attribute.
                // Column 10 of row 5 is cell 4 * 80 + 9 = 329, so its bytes are 658 and 659.
                std::uint8_t* target = &console::g_screen[2 * ((row - 1) * 80 + column - 1)];
                // A shift of fewer than 26 columns changes the letter, and a shift of rows changes
                // the attribute, so misplaced cells show up in a comparison.
                target[0] = static_cast<std::uint8_t>('A' + (column + row) % 26);
                target[1] = static_cast<std::uint8_t>(row);
            }
        }
    }

    // Returns a copy, so later writes to the screen leave a snapshot unchanged. The sizeof covers
    // the whole buffer only while g_screen is declared as an array, not a pointer.
    static std::vector<std::uint8_t> screen_now() {
        return {console::g_screen, console::g_screen + sizeof console::g_screen};
    }

    static void expect_cursor(int column, int row) {
        EXPECT_EQ(console::state().cursor_column, column);
        EXPECT_EQ(console::state().cursor_row, row);
    }
};

TEST_F(ConsoleLayerTest, ClearScreenFillsTheOutputWindowInTheCurrentAttribute) {
    struct Case {
        int left, top, right, bottom;
        std::uint8_t attribute;
    };
    const std::vector<Case> cases = {
        {1, 1, 80, 25, 0x1E},
        {1, 1, 80, 25, 0x00},
        {10, 5, 20, 7, 0x4F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.left) + "," + std::to_string(c.top) + "-" +
                     std::to_string(c.right) + "," + std::to_string(c.bottom) + " attribute " +
                     std::to_string(c.attribute));
        // The previous case has cleared part of the pattern. Without a refill, the cells outside
        // this window could already be blank and prove nothing.
        SetUp();
        const std::vector<std::uint8_t> before = screen_now();
        console::set_output_window(c.left, c.top, c.right, c.bottom);
        console::text_attribute(c.attribute);
        console::clear_screen();
        // The first wrong cell ends only this window's check, not the table's.
        const auto expect_cleared = [&] {
            for (int row = 1; row <= console::kRows; ++row) {
                for (int column = 1; column <= console::kColumns; ++column) {
                    const int offset = (row - 1) * 80 + column - 1;
                    // All four window edges are inclusive: 10,5 to 20,7 covers 11 columns by 3
                    // rows, 33 cells.
                    const bool inside =
                        column >= c.left && column <= c.right && row >= c.top && row <= c.bottom;
                    const std::uint8_t want_character = inside ? ' ' : before[2 * offset];
                    const std::uint8_t want_attr = inside ? c.attribute : before[2 * offset + 1];
                    ASSERT_EQ(machine.character_at(column, row), want_character)
                        << "column " << column << " row " << row;
                    ASSERT_EQ(machine.attribute_at(column, row), want_attr)
                        << "column " << column << " row " << row;
                }
            }
        };
        // A failed ASSERT_EQ returns from the lambda alone, so the cursor check and the remaining
        // cases still run.
        expect_cleared();
        // The cursor is kept in screen coordinates, not relative to the window: clearing 10,5 to
        // 20,7 leaves it at 10,5.
        expect_cursor(c.left, c.top);
    }
}

TEST_F(ConsoleLayerTest, ColoursCombineIntoTheAttribute) {
    struct Case {
        const char* name;
        std::function<void()> set;
        std::uint8_t attribute;
    };
    // The colour is the low four bits and the background sits above them. From 0x1E, colour 4
    // replaces the E to give 0x14, and background 2 replaces the 1 to give 0x2E.
    const std::vector<Case> cases = {
        {"attribute 0x1E", [] { console::text_attribute(0x1E); }, 0x1E},
        {"attribute 0x1E, colour 4",
         [] {
             console::text_attribute(0x1E);
             console::text_colour(4);
         },
         0x14},
        {"attribute 0x1E, background 2",
         [] {
             console::text_attribute(0x1E);
             console::text_background(2);
         },
         0x2E},
        {"colour 15, background 1",
         [] {
             console::text_colour(15);
             console::text_background(1);
         },
         0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.set();
        EXPECT_EQ(console::state().attribute, c.attribute);
        // Clearing writes the attribute into the cells, which shows that drawing uses the combined
        // value and not just that the state holds it.
        console::clear_screen();
        EXPECT_EQ(machine.attribute_at(40, 12), c.attribute);
    }
}

TEST_F(ConsoleLayerTest, PrintfWritesAtTheCursorInTheCurrentAttribute) {
    console::set_output_window(1, 1, 80, 25);
    console::text_attribute(0x70);
    console::set_cursor(10, 5);
    // The result counts characters written: %3d pads 42 to three and %% adds one, giving 4.
    EXPECT_EQ(console::console_printf("%3d%%", 42), 4);
    EXPECT_EQ(text(5, 9, 14), text(5, 9, 9) + " 42%" + text(5, 14, 14));
    // Columns 9 and 14 must still hold 05, the row number stored by SetUp, which shows that the
    // print touched columns 10 to 13 alone.
    EXPECT_EQ(attributes(5, 9, 14), "05" + repeat_attribute(0x70, 4) + "05");
    expect_cursor(14, 5);

    // At column 80 the output goes on at column 1 of the next row.
    console::set_cursor(79, 7);
    console::console_printf("xyz");
    EXPECT_EQ(text(7, 79, 80), "xy");
    EXPECT_EQ(text(8, 1, 1), "z");
    expect_cursor(2, 8);
}

TEST_F(ConsoleLayerTest, CursorOutsideTheOutputWindowStaysPut) {
    struct Case {
        int column, row, want_column, want_row;
    };
    // The corners of the window are accepted. A position outside is ignored as a whole, not
    // clamped: 81,1 leaves the cursor at 30,9 instead of moving it to 80,1.
    const std::vector<Case> cases = {
        {1, 1, 1, 1},  {80, 25, 80, 25}, {81, 1, 30, 9},  {0, 5, 30, 9},
        {5, 0, 30, 9}, {5, 26, 30, 9},   {-1, -1, 30, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("set_cursor(" + std::to_string(c.column) + ", " + std::to_string(c.row) + ")");
        console::set_output_window(1, 1, 80, 25);
        console::set_cursor(30, 9);
        console::set_cursor(c.column, c.row);
        expect_cursor(c.want_column, c.want_row);
    }
}

TEST_F(ConsoleLayerTest, MoveRectangleCopiesAsOneBlockWhicheverWayItOverlaps) {
    struct Case {
        const char* name;
        int left, top, right, bottom, new_left, new_top;
    };
    const std::vector<Case> cases = {
        {"rows down by one", 1, 4, 80, 24, 1, 5},
        {"rows up by one", 1, 5, 80, 25, 1, 4},
        {"right by three in the same rows", 5, 6, 40, 9, 8, 6},
        {"left by three in the same rows", 8, 6, 43, 9, 5, 6},
        {"down and right", 3, 3, 30, 12, 5, 6},
        {"up and left", 5, 6, 32, 15, 3, 3},
        {"no overlap", 1, 1, 10, 2, 71, 24},
        {"onto itself", 2, 2, 79, 24, 2, 2},
        {"one cell", 80, 25, 80, 25, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + std::to_string(c.left) + "," +
                     std::to_string(c.top) + "-" + std::to_string(c.right) + "," +
                     std::to_string(c.bottom) + " to " + std::to_string(c.new_left) + "," +
                     std::to_string(c.new_top));
        SetUp();
        // The count checked below must cover this case's move alone.
        machine.moves.clear();
        const std::vector<std::uint8_t> before = screen_now();
        // The expected screen is built by reading from the untouched snapshot, so overlapping
        // source cells are never read after being overwritten.
        std::vector<std::uint8_t> want = before;
        for (int row = c.top; row <= c.bottom; ++row) {
            for (int column = c.left; column <= c.right; ++column) {
                const int from = 2 * ((row - 1) * 80 + column - 1);
                // For "right by three", the cell at column 5, row 6 goes from byte 808 to byte
                // 814, three cells of two bytes further on.
                const int to =
                    2 * ((row - c.top + c.new_top - 1) * 80 + column - c.left + c.new_left - 1);
                want[to] = before[from];
                want[to + 1] = before[from + 1];
            }
        }
        console::move_rectangle(c.left, c.top, c.right, c.bottom, c.new_left, c.new_top);
        EXPECT_EQ(screen_now(), want);
        // One call must reach the machine as one move, even when the block lands on itself.
        EXPECT_EQ(machine.moves.size(), 1U);
        // EXPECT_EQ does not stop the test, so an empty list must be skipped before its first
        // element is read.
        if (machine.moves.empty()) {
            continue;
        }
        EXPECT_EQ(machine.moves[0].new_top, c.new_top);
    }
}

TEST_F(ConsoleLayerTest, MoveRectangleOutsideTheScreenChangesNothing) {
    struct Case {
        int left, top, right, bottom, new_left, new_top;
    };
    // In order: left edge 0, right edge 81, bottom edge 26, a target ending at column 81, a target
    // ending at row 26, and a left edge beyond the right one.
    const std::vector<Case> cases = {
        {0, 1, 10, 5, 5, 5},  {1, 1, 81, 5, 1, 6},  {1, 20, 10, 26, 1, 1},
        {1, 1, 10, 5, 72, 1}, {1, 1, 10, 5, 1, 22}, {10, 5, 5, 8, 1, 1},
    };
    // One snapshot serves the whole table because no case may change the screen.
    const std::vector<std::uint8_t> before = screen_now();
    for (const Case& c : cases) {
        console::move_rectangle(c.left, c.top, c.right, c.bottom, c.new_left, c.new_top);
        EXPECT_EQ(screen_now(), before) << c.left << "," << c.top << "-" << c.right << ","
                                        << c.bottom << " to " << c.new_left << "," << c.new_top;
    }
}

TEST_F(ConsoleLayerTest, EndProcessKeepsTheLowEightBits) {
    struct Case {
        int status, exit_status;
    };
    // The expected value is the status modulo 256, never negative: -1 gives 255 and 300 gives 300
    // - 256 = 44.
    const std::vector<Case> cases = {
        {0, 0}, {1, 1}, {-1, 255}, {255, 255}, {256, 0}, {300, 44}, {-256, 0},
    };
    for (const Case& c : cases) {
        const int presents = machine.presents;
        try {
            console::end_process(c.status);
            ADD_FAILURE() << "end_process(" << c.status << ") returned";
        } catch (const console::ProcessEnded& ended) {
            EXPECT_EQ(ended.status, c.exit_status) << "end_process(" << c.status << ")";
        }
        // Placed after the try block, this check runs whether or not the call threw.
        EXPECT_EQ(machine.presents, presents + 1) << "the screen is shown before the end";
    }
}

TEST_F(ConsoleLayerTest, BellLeavesScreenAndCursorAlone) {
    console::set_cursor(12, 7);
    const std::vector<std::uint8_t> before = screen_now();
    console::console_char('\a');
    console::console_printf("\a");
    // One bell comes from the single-character path and one from the formatted path.
    EXPECT_EQ(machine.bells, 2);
    EXPECT_EQ(screen_now(), before);
    expect_cursor(12, 7);
}

TEST_F(ConsoleLayerTest, StandardOutputGetsTheBytesAsGiven) {
    console::print_stdout("ERROR: ");
    console::print_stdout("no line end");
    EXPECT_EQ(machine.stdout_bytes, "ERROR: no line end");
}

TEST_F(ConsoleLayerTest, EveryWaitShowsTheScreenFirst) {
    struct Case {
        const char* name;
        bool key_queued;
        std::function<void()> wait;
    };
    const std::vector<Case> cases = {
        {"read_key", true, [] { console::read_key(); }},
        {"key_waiting with nothing queued", false, [] { EXPECT_FALSE(console::key_waiting()); }},
        {"wait_for_input", true, [] { console::wait_for_input(); }},
        {"delay", false, [] { console::delay(10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key left over from an earlier case would make the key_waiting case see input where it
        // expects none.
        machine.keys.clear();
        if (c.key_queued) {
            machine.type("k");
        }
        const int presents = machine.presents;
        c.wait();
        EXPECT_EQ(machine.presents, presents + 1);
    }
}

// A reader who does not see the screen learns of a message box and of the
// first line on show with the next frame the face is given, once each.
TEST_F(ConsoleLayerTest, AnnouncementsReachTheFaceWithTheNextFrameOnce) {
    console::announce_message_box("  Printer not ready!  ");
    console::reading_position(42);
    EXPECT_TRUE(machine.message_boxes.empty()) << "announced before the screen showed it";
    console::delay(10);
    // The second frame has nothing new to tell. If an announcement were not dropped after
    // delivery, the lists below would hold it twice.
    console::delay(10);
    EXPECT_EQ(machine.message_boxes, std::vector<std::string>{"  Printer not ready!  "});
    EXPECT_EQ(machine.top_lines, std::vector<int>{42});
    console::reading_position(43);
    machine.type("k");
    console::read_key();
    // The list accumulates, so 42 must not reappear, and read_key delivers the new line just as
    // delay does.
    EXPECT_EQ(machine.top_lines, (std::vector<int>{42, 43}));
}

}  // namespace
