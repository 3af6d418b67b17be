/*
 * Opens and closes windows and message boxes on an in-memory console and checks that the cells
 * beneath them come back. The fixture fills g_screen with a pattern. A test typically copies it
 * with screen_now, runs the screen code, scribbles over the screen while the window is up, and
 * compares the cells afterwards. A message box blocks inside its call, so the on_wait hook of the
 * installed console is how a test sees it while it shows. Fatal endings arrive as a thrown
 * ProcessEnded, which expect_fatal catches. The screen is shared state, so tests that loop over
 * cases call SetUp again for each one.
 */
#include "screen/saved.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/virtual_console.h"
#include "screen/heap.h"
#include "screen/window.h"
#include "tests/support/fixture.h"

namespace {

using screen::TextWindow;

// A virtual console that lets a test look at the screen while the program
// waits (a delay or a key read), which is when a message box is showing.
class WatchedConsole : public console::VirtualConsole {
  public:
    void sleep(int milliseconds) override {
        // An unset hook has to be skipped, because calling an empty std::function throws.
        if (on_wait) {
            on_wait();
        }
        VirtualConsole::sleep(milliseconds);
    }
    int next_key(bool take) override {
        // A call with take false goes straight to the base console, so merely looking for a key
        // does not run the hook.
        if (take && on_wait) {
            on_wait();
        }
        return VirtualConsole::next_key(take);
    }
    std::function<void()> on_wait;
};

class SavedTest : public testing_support::ConsoleTest {
  protected:
    // Every cell different, so that a cell restored to the wrong place shows.
    void SetUp() override {
        ConsoleTest::SetUp();
        // This comes after the base SetUp so that the watched console is the backend in place when
        // the test body starts.
        console::install_backend(&watched);
        for (int offset = 0; offset < console::kCells; ++offset) {
            // The letter runs through a to z by offset and the attribute is the row number. Offset
            // 80, the first cell of row 2, holds 'c' (80 % 26 = 2) with attribute 2.
            console::g_screen[2 * offset] = static_cast<std::uint8_t>('a' + offset % 26);
            console::g_screen[2 * offset + 1] =
                static_cast<std::uint8_t>(offset / console::kColumns + 1);
        }
    }

    // Takes a string rather than a char because glyphs such as "▀" are several bytes long in
    // UTF-8.
    static std::string repeat(const std::string& glyph, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += glyph;
        }
        return out;
    }

    static std::vector<std::uint8_t> screen_now() {
        // The size comes from sizeof, so g_screen has to stay a real array; with a pointer this
        // would copy just a few bytes.
        return {console::g_screen, console::g_screen + sizeof console::g_screen};
    }

    // Overwrites the whole screen. Attribute 0x4F lies outside the 1 to 25 that SetUp writes, so a
    // scribbled cell cannot pass for a restored one. expect_region_restored repeats the same value
    // and must change with it.
    static void scribble(std::uint8_t character) {
        for (int offset = 0; offset < console::kCells; ++offset) {
            console::g_screen[2 * offset] = character;
            console::g_screen[2 * offset + 1] = 0x4F;
        }
    }

    // Expects the cells of columns left..right, rows top..bottom to hold what
    // `before` held and every other cell the scribble `character`.
    static void expect_region_restored(const std::vector<std::uint8_t>& before,
                                       std::uint8_t character, int left, int top, int right,
                                       int bottom) {
        // Both loops stop after three bad cells, because a region put back in the wrong place
        // would otherwise report hundreds of failures.
        int wrong = 0;
        for (int row = 1; row <= console::kRows && wrong < 3; ++row) {
            for (int column = 1; column <= console::kColumns && wrong < 3; ++column) {
                // Columns and rows count from 1 and offsets from 0: column 20 of row 10 is 9 * 80
                // + 19 = 739.
                const int offset = (row - 1) * console::kColumns + (column - 1);
                const bool inside =
                    column >= left && column <= right && row >= top && row <= bottom;
                const std::uint8_t want_character = inside ? before[2 * offset] : character;
                const std::uint8_t want_attr = inside ? before[2 * offset + 1] : 0x4F;
                if (console::g_screen[2 * offset] != want_character ||
                    console::g_screen[2 * offset + 1] != want_attr) {
                    ADD_FAILURE() << "column " << column << " row " << row
                                  << (inside ? " not restored" : " restored");
                    ++wrong;
                }
            }
        }
    }

    // What a fatal error leaves: the status, the exact text and a blank screen
    // in the console's colours with the normal cursor.
    void expect_fatal(const std::function<void()>& action, const std::string& message) {
        // A colour and a hidden cursor are set first, so the blank 0x1E screen and the normal
        // cursor checked below must come from the fatal path itself.
        console::text_attribute(0x1E);
        console::cursor_shape(console::kCursorHidden);
        try {
            action();
            // Reached when the action returns normally, which would otherwise let the test go on
            // as if the error had been raised.
            ADD_FAILURE() << "the process did not end";
        } catch (const console::ProcessEnded& ended) {
            EXPECT_EQ(ended.status, 255);
        }
        // Compares the complete output, so the action must print nothing besides the message.
        EXPECT_EQ(watched.stdout_bytes, message);
        EXPECT_EQ(console::state().cursor_shape, console::kCursorNormal);
        for (int row = 1; row <= console::kRows; ++row) {
            EXPECT_EQ(text(row), std::string(console::kColumns, ' ')) << "row " << row;
            EXPECT_EQ(attributes(row), repeat_attribute(0x1E, console::kColumns)) << "row " << row;
        }
    }

    WatchedConsole watched;
};

TextWindow make(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height) {
    TextWindow window{};
    screen::construct_window(&window, left, top, width, height, 14, 1);
    return window;
}

TEST_F(SavedTest, CloseRestoresTheContentAndTheFrame) {
    struct Case {
        std::int16_t left, top, width, height;
        int frame_left, frame_top, frame_right, frame_bottom;
    };
    // The frame lies one cell outside the content: left 0 is centred to 20, the right column is 20
    // + 40 + 1 = 61 and the bottom row 10 + 5 + 1 = 16. The last case covers the full screen and
    // leaves no cell outside to check.
    const std::vector<Case> cases = {
        {0, 10, 40, 5, 20, 10, 61, 16},
        {3, 4, 1, 1, 3, 4, 5, 6},
        {1, 1, 78, 23, 1, 1, 80, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.left) + "," + std::to_string(c.top) + " " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        SetUp();
        const std::vector<std::uint8_t> before = screen_now();
        TextWindow window = make(c.left, c.top, c.width, c.height);
        screen::open(window, 1);
        EXPECT_EQ(window.save_slot, 1);
        EXPECT_TRUE(screen::slot_in_use(1));
        // Scribbling between open and close shows both errors: a cell that was not put back and a
        // cell outside the frame that was.
        scribble('#');
        screen::close(window);
        EXPECT_EQ(window.save_slot, 0);
        EXPECT_FALSE(screen::slot_in_use(1));
        expect_region_restored(before, '#', c.frame_left, c.frame_top, c.frame_right,
                               c.frame_bottom);
    }
}

TEST_F(SavedTest, SlotsAreTakenLowestFirstAndReused) {
    std::vector<TextWindow> windows(screen::kSaveSlots);
    for (int i = 0; i < screen::kSaveSlots; ++i) {
        windows[i] = make(static_cast<std::int16_t>(2 + 3 * i), 2, 2, 1);
    }
    for (int i = 0; i < screen::kSaveSlots; ++i) {
        screen::open(windows[i], 1);
        EXPECT_EQ(windows[i].save_slot, i + 1) << "open number " << i + 1;
    }
    // Slot 4 is freed before slot 2, yet the next open must get 2, so the choice follows the slot
    // number and not the order of release.
    screen::close(windows[3]);
    screen::close(windows[1]);
    TextWindow again = make(40, 10, 5, 2);
    screen::open(again, 1);
    EXPECT_EQ(again.save_slot, 2);
    TextWindow third = make(40, 10, 5, 2);
    screen::open(third, 1);
    EXPECT_EQ(third.save_slot, 4);
}

TEST_F(SavedTest, OverlappingWindowsComeOffInReverseOrder) {
    const std::vector<std::uint8_t> before = screen_now();
    TextWindow lower = make(5, 5, 20, 6);
    // The frames share columns 15 to 26 of rows 5 + 3 = 8 to 12, so what upper saves there is part
    // of lower. Closing lower first would let upper put those pieces back on the screen
    // afterwards.
    TextWindow upper = make(15, 8, 20, 6);
    screen::open(lower, 1);
    screen::write_text(lower, "under", 1, 1);
    screen::open(upper, 1);
    screen::close(upper);
    screen::close(lower);
    EXPECT_EQ(screen_now(), before);
}

TEST_F(SavedTest, OpenWithoutSaveFlagOneSavesNothing) {
    // Flags 2 and -1 are there because they are nonzero: saving depends on the value 1, not on the
    // flag being true.
    for (const std::int16_t flag : {std::int16_t{0}, std::int16_t{2}, std::int16_t{-1}}) {
        SCOPED_TRACE("flag " + std::to_string(flag));
        SetUp();
        // The four frame corners are read before the window opens, since the edges are drawn
        // between them and must leave them as they were.
        const std::vector<std::string> corners = {text(10, 20, 20), text(10, 61, 61),
                                                  text(16, 20, 20), text(16, 61, 61)};
        TextWindow window = make(0, 10, 40, 5);
        screen::open(window, flag);
        EXPECT_EQ(window.save_slot, 0);
        for (int slot = 1; slot <= screen::kSaveSlots; ++slot) {
            EXPECT_FALSE(screen::slot_in_use(slot)) << "slot " << slot;
        }
        EXPECT_EQ(text(10, 20, 61), corners[0] + repeat("▀", 40) + corners[1]);
        EXPECT_EQ(text(16, 20, 61), corners[2] + repeat("▄", 40) + corners[3]);
        EXPECT_EQ(text(13, 21, 60), std::string(40, ' '));
        EXPECT_EQ(attributes(13, 21, 60), repeat_attribute(0x1E, 40));
    }
}

TEST_F(SavedTest, SeventhSavedWindowEndsTheProgram) {
    // The windows are identical and lie on the same spot, so what runs out is the number of slots
    // and not room on the screen.
    std::vector<TextWindow> windows(screen::kSaveSlots + 1, make(10, 10, 4, 2));
    for (int i = 0; i < screen::kSaveSlots; ++i) {
        screen::open(windows[i], 1);
    }
    expect_fatal([&] { screen::open(windows.back(), 1); }, "ERROR: Unknown error!");
}

TEST_F(SavedTest, NoHeapForTheRegionEndsTheProgram) {
    TextWindow window = make(0, 10, 40, 5);
    // Set after the window is built, so the allocation that fails is the one made by open.
    screen::g_heap_allocations_left = 0;
    expect_fatal([&] { screen::open(window, 1); }, "ERROR: Not enuff memory!");
}

TEST_F(SavedTest, MessageBoxShowsBeepsWaitsAndRestores) {
    struct Case {
        const char* text;
        std::int16_t x;
        int first_column;
    };
    // For 22 characters, x 0 puts the text at (80 - 22) / 2 = 29. With x 1 the frame would start
    // at column 0, which construction takes as a request to centre: the frame goes to 29 and the
    // text to 30.
    const std::vector<Case> cases = {
        {"  Printer not ready!  ", 0, 29},
        {"  End of Search!  ", 0, 31},
        {"  Printer not ready!  ", 1, 30},
        {"  Printer not ready!  ", 2, 2},
        {"  Printer not ready!  ", 45, 45},
        // 77 characters at column 0: x is 1, so the construction centres it.
        {"01234567890123456789012345678901234567890123456789012345678901234567890123456", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at column " + std::to_string(c.x));
        SetUp();
        // The console outlives a case, so its counters are cleared here to make the bell and delay
        // checks count one message box.
        watched.bells = 0;
        watched.delays.clear();
        const std::vector<std::uint8_t> before = screen_now();
        const int length = static_cast<int>(std::strlen(c.text));
        const int last_column = c.first_column + length - 1;
        std::vector<std::string> shown;
        // Starts at a value no bell count can have, so a hook that never ran is not mistaken for a
        // box without a beep.
        int bells_when_shown = -1;
        watched.on_wait = [&] {
            shown = {
                text(11, c.first_column, last_column), attributes(11, c.first_column, last_column),
                text(12, c.first_column, last_column), attributes(12, c.first_column, last_column),
                text(13, c.first_column, last_column), attributes(13, c.first_column, last_column)};
            bells_when_shown = watched.bells;
            // Mark the cells just inside and just outside the saved region:
            // the inside ones must come back, the outside ones must stay.
            scribble('#');
        };
        screen::message_box(c.text, c.x, 12, 0, 7, 1500);
        // The hook refers to locals of this loop pass and must not be called once they are gone.
        watched.on_wait = nullptr;

        EXPECT_EQ(shown.size(), 6U);
        // If the box never waited, shown is empty and the indexing below would run past its end.
        if (shown.size() < 6U) {
            continue;
        }
        EXPECT_EQ(shown[0], repeat("▀", length));
        // The edges keep background 7 and change the foreground: 15 for the top (0x7F) and 8 for
        // the bottom (0x78), around text in 0x70.
        EXPECT_EQ(shown[1], repeat_attribute(0x7F, length));
        EXPECT_EQ(shown[2], c.text);
        EXPECT_EQ(shown[3], repeat_attribute(0x70, length));
        EXPECT_EQ(shown[4], repeat("▄", length));
        EXPECT_EQ(shown[5], repeat_attribute(0x78, length));
        EXPECT_EQ(bells_when_shown, 1);
        EXPECT_EQ(watched.delays, std::vector<int>{1500});
        // The saved region is one column wider than the text on each side and takes in the edge
        // rows above and below it.
        expect_region_restored(before, '#', c.first_column - 1, 11, last_column + 1, 13);
        for (int slot = 1; slot <= screen::kSaveSlots; ++slot) {
            EXPECT_FALSE(screen::slot_in_use(slot)) << "slot " << slot;
        }
    }
}

TEST_F(SavedTest, MessageBoxKeepsTheFrameColumnsAsTheyWere) {
    // Columns 28 and 51 of rows 11 to 13 are saved but never drawn.
    const auto frame_cells = [this] {
        std::string cells;
        for (int row = 11; row <= 13; ++row) {
            cells += text(row, 28, 28) + attributes(row, 28, 28) + text(row, 51, 51) +
                     attributes(row, 51, 51);
        }
        return cells;
    };
    const std::string before = frame_cells();
    std::string shown;
    // Reads the cells while the box is up; after the call they would match anyway, because the box
    // has been taken off.
    watched.on_wait = [&] { shown = frame_cells(); };
    screen::message_box("  Printer not ready!  ", 0, 12, 0, 7, 1500);
    EXPECT_EQ(shown, before);
}

TEST_F(SavedTest, MessageBoxWithTimeZeroReadsOneByte) {
    const std::vector<std::uint8_t> before = screen_now();
    bool shown = false;
    watched.on_wait = [&] { shown = text(12, 31, 48) == "  End of Search!  "; };
    watched.type_extended(72);
    screen::message_box("  End of Search!  ", 0, 12, 0, 7, 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(watched.delays.empty());
    // The extended key queues more than one byte and the box takes just the first, so 72 is still
    // waiting for the next reader.
    EXPECT_EQ(watched.keys, std::deque<std::uint8_t>{72});
    EXPECT_EQ(watched.bells, 1);
    EXPECT_EQ(screen_now(), before);
}

}  // namespace
