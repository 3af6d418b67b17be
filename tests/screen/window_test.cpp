/*
 * Checks the geometry of text windows and what their writers put on the screen, cell by cell.
 * SetUp covers the in-memory screen with grey dots; a test then builds a window with make, calls
 * one writer and compares rows of text and attributes with golden strings. Attribute strings hold
 * two hex digits per cell. touched_cells complements the rows by counting changes over the whole
 * screen, which catches stray writes elsewhere. Many tests also check write_pos, the offset where
 * the next character goes, and the window's colours, because the writers differ in which of these
 * they may change.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "screen/heap.h"
#include "tests/support/fixture.h"

namespace {

using screen::TextWindow;

class WindowTest : public testing_support::ConsoleTest {
  protected:
    // Covers the screen with dots in grey on black, so that a golden row shows
    // exactly which cells a writer touched.
    void SetUp() override {
        ConsoleTest::SetUp();
        for (int offset = 0; offset < console::kCells; ++offset) {
            console::g_screen[2 * offset] = '.';
            console::g_screen[2 * offset + 1] = 0x07;
        }
    }

    // The glyph is a string because the block characters in the golden rows take several bytes
    // each in UTF-8.
    static std::string repeat(const std::string& glyph, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += glyph;
        }
        return out;
    }

    // How many cells no longer hold the grey dot of SetUp.
    static int touched_cells() {
        int count = 0;
        for (int offset = 0; offset < console::kCells; ++offset) {
            // A cell counts once whether its character, its attribute or both changed. Writing a
            // '.' in 0x07 goes unnoticed, so tests should use other text or colours.
            if (console::g_screen[2 * offset] != '.' || console::g_screen[2 * offset + 1] != 0x07) {
                ++count;
            }
        }
        return count;
    }
};

// The construction arguments of a window, for tables.
struct Frame {
    std::int16_t left, top, width, height, fg, bg;
};

// Starts from a zeroed record and constructs in place, so no heap record is involved and nothing
// has to be released.
TextWindow make(const Frame& frame) {
    TextWindow window{};
    screen::construct_window(&window, frame.left, frame.top, frame.width, frame.height, frame.fg,
                             frame.bg);
    return window;
}

// Names the window in failure messages, since the table-driven tests run many frames through the
// same checks.
std::string describe(const Frame& frame) {
    return "window left " + std::to_string(frame.left) + " top " + std::to_string(frame.top) +
           " width " + std::to_string(frame.width) + " height " + std::to_string(frame.height) +
           " fg " + std::to_string(frame.fg) + " bg " + std::to_string(frame.bg);
}

// Content starts on row 4 and 25 rows reach down to row 28, three rows below the screen, which
// makes this window useful for clipping tests.
constexpr Frame kTextWindow{0, 3, 80, 25, 14, 1};
constexpr Frame kStatusWindow{0, 1, 80, 1, 0, 7};
constexpr Frame kDialogWindow{0, 10, 40, 5, 14, 1};
// With left and top both 0, content column x and row y are screen column x and row y, so cases
// using this frame read directly in screen coordinates.
constexpr Frame kFullScreen{0, 0, 80, 25, 0, 1};

TEST_F(WindowTest, CellOffsetAndAttributeUseSixteenBitArithmetic) {
    struct Case {
        std::int16_t a, b, offset, attr;
    };
    // cell_offset(a, b) and make_attr(a, b) for the same pair.
    const std::vector<Case> cases = {
        {1, 1, 0, 17},   {80, 25, 1999, 464}, {1, 26, 2000, 417}, {0, 0, -81, 0},
        {81, 1, 80, 81}, {15, 8, 574, 143},   {0, 16, 1199, 256}, {-1, 7, 478, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("a " + std::to_string(c.a) + " b " + std::to_string(c.b));
        EXPECT_EQ(screen::cell_offset(c.a, c.b), c.offset);
        EXPECT_EQ(screen::make_attr(c.a, c.b), c.attr);
    }
}

TEST_F(WindowTest, ConstructionCentresAndFillsEveryField) {
    struct Case {
        Frame frame;
        std::int16_t left, right, bottom, write_pos, attr;
    };
    // Right is left + width + 1 and bottom is top + height + 1, the frame cells around the
    // content. write_pos starts at the frame's top left corner: column 20 of row 5 is 4 * 80 + 19
    // = 339. Centring width 39 rounds 20.5 down to 20, but width 79 is expected at 1 and not at 0.
    const std::vector<Case> cases = {
        {{0, 5, 40, 1, 7, 0}, 20, 61, 7, 339, 7},
        {{0, 5, 39, 1, 7, 0}, 20, 60, 7, 339, 7},
        {{0, 5, 79, 1, 7, 0}, 1, 81, 7, 320, 7},
        {{0, 5, 80, 1, 7, 0}, 0, 81, 7, 319, 7},
        // Left 0 with top 0 is not centred.
        {{0, 0, 40, 3, 7, 0}, 0, 41, 4, -81, 7},
        // A given left is kept.
        {{5, 2, 10, 3, 4, 2}, 5, 16, 6, 84, 36},
        {kTextWindow, 0, 81, 29, 159, 30},
        {kStatusWindow, 0, 81, 3, -1, 112},
        {kDialogWindow, 20, 61, 16, 739, 30},
        {{0, 11, 39, 1, 0, 7}, 20, 60, 13, 819, 112},
        {kFullScreen, 0, 81, 26, -81, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.frame));
        TextWindow window{};
        // A leftover slot number is planted here so that the check for 0 below proves construction
        // clears it.
        window.save_slot = 5;
        // The returned pointer must be the storage passed in, not a fresh record.
        EXPECT_EQ(screen::construct_window(&window, c.frame.left, c.frame.top, c.frame.width,
                                           c.frame.height, c.frame.fg, c.frame.bg),
                  &window);
        EXPECT_EQ(window.left, c.left);
        EXPECT_EQ(window.top, c.frame.top);
        EXPECT_EQ(window.width, c.frame.width);
        EXPECT_EQ(window.height, c.frame.height);
        EXPECT_EQ(window.right, c.right);
        EXPECT_EQ(window.bottom, c.bottom);
        EXPECT_EQ(window.fg, c.frame.fg);
        EXPECT_EQ(window.bg, c.frame.bg);
        EXPECT_EQ(window.save_slot, 0);
        EXPECT_EQ(window.write_pos, c.write_pos);
        EXPECT_EQ(window.attr, c.attr);
    }
}

TEST_F(WindowTest, ConstructionWithoutStorageTakesARecordFromTheHeap) {
    TextWindow* window = screen::construct_window(nullptr, 0, 10, 40, 5, 14, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->left, 20);
    EXPECT_EQ(window->bottom, 16);
    EXPECT_EQ(window->attr, 30);
    // The record came from the heap because no storage was given, so the caller has to hand it
    // back.
    screen::release_window(window);

    // With no allocations left, construction returns null and the program goes on, unlike opening
    // a saved window, which ends it. Callers that pass no storage must check the result.
    screen::g_heap_allocations_left = 0;
    EXPECT_EQ(screen::construct_window(nullptr, 0, 10, 40, 5, 14, 1), nullptr);
}

TEST_F(WindowTest, PutCharWithColumnZeroWritesAtWritePosWhateverTheRow) {
    TextWindow window = make({5, 2, 10, 3, 14, 1});
    // Column 3 and row 2 of the content are screen column 5 + 3 = 8 and row 2 + 2 = 4. This sets
    // the position that the two calls with column 0 continue from, at columns 9 and 10.
    screen::put_char(window, 'A', 3, 2);
    screen::put_char(window, 'B', 0, 9);
    screen::put_char(window, 'C', 0, -4);
    EXPECT_EQ(text(4, 7, 11), ".ABC.");
    EXPECT_EQ(attributes(4, 7, 11), "071E1E1E07");
    EXPECT_EQ(touched_cells(), 3);
    EXPECT_EQ(window.write_pos, screen::cell_offset(11, 4));
}

TEST_F(WindowTest, PutCharColouredTakesColumnZeroAsTheFrameColumn) {
    TextWindow window = make({5, 2, 10, 3, 14, 1});
    // Here column 0 is a real position, 5 + 0 = 5, where put_char would have continued at
    // write_pos. The two writers cannot be swapped without checking for column 0.
    screen::put_char_coloured(window, 'Z', 0, 1, 12, 4);
    screen::put_char_coloured(window, 'Y', 2, 1, 15, 8);
    EXPECT_EQ(text(3, 4, 8), ".Z.Y.");
    EXPECT_EQ(attributes(3, 4, 8), "074C078F07");
    EXPECT_EQ(window.write_pos, screen::cell_offset(8, 3));
    // The colours passed in apply to that one character; the window keeps its own 14 on 1,
    // attribute 30.
    EXPECT_EQ(window.fg, 14);
    EXPECT_EQ(window.bg, 1);
    EXPECT_EQ(window.attr, 30);
}

TEST_F(WindowTest, WritesOutsideTheVisibleCellsAreDropped) {
    // The full-screen window starts at offset -81 and the text window's last
    // content rows lie below the screen; neither may touch a visible cell.
    screen::put_char(screen::g_full_screen, 'X', 0, 0);
    // The character at offset -81 is dropped, but write_pos still moves on by one. Clipping must
    // not stop the position, or later text would land in the wrong cells.
    EXPECT_EQ(screen::g_full_screen.write_pos, -80);
    // Row 26 column 1 and row 25 column 81 both come to offset 2000, the first one past the last
    // visible cell, 1999.
    screen::put_char(screen::g_full_screen, 'X', 1, 26);
    screen::put_char_coloured(screen::g_full_screen, 'X', 81, 25, 15, 4);
    EXPECT_EQ(touched_cells(), 0);

    TextWindow window = make(kTextWindow);
    screen::clear(window);
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(text(row), repeat(row < 4 ? "." : " ", 80));
        EXPECT_EQ(attributes(row), repeat_attribute(row < 4 ? 0x07 : 0x1E, 80));
    }
    // clear goes through all 25 content rows, hidden ones included, and ends one past column 80 of
    // row 28.
    EXPECT_EQ(window.write_pos, screen::cell_offset(81, 28));
}

TEST_F(WindowTest, RecolourRunKeepsForegroundAndCharacters) {
    struct Case {
        Frame frame;
        std::int16_t x, y, bg, length;
        std::uint8_t old_attr, new_attr;
        int first, count;  // the cell offsets that change
    };
    // The low four bits of the old attribute stay and the background replaces the rest: 31 is 0x1F
    // and becomes 0x4F = 79, and 142 is 0x8E and becomes 0x4E = 78, losing its top bit. The first
    // offset for x 3, y 5 is 4 * 80 + 2 = 322.
    const std::vector<Case> cases = {
        {kFullScreen, 3, 5, 4, 4, 31, 79, 322, 4},
        {kFullScreen, 3, 5, 4, 4, 142, 78, 322, 4},
        {kFullScreen, 1, 1, 9, 1, 0x0E, 0x9E, 0, 1},
        // Length 0 is the window's width: content columns 6 to 15.
        {{5, 2, 10, 3, 14, 1}, 1, 1, 4, 0, 31, 79, 165, 10},
        // Past column 80 the run goes on at column 1 of the next row.
        {kFullScreen, 78, 5, 4, 5, 31, 79, 397, 5},
        // Offsets -81 to 18: only 0 to 18 are on the screen.
        {kFullScreen, 0, 0, 4, 100, 31, 79, 0, 19},
        // Offsets 1994 to 2003: 2000 and on are not.
        {kFullScreen, 75, 25, 4, 10, 31, 79, 1994, 6},
        {kFullScreen, 3, 5, 4, -2, 31, 31, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.frame) + ", x " + std::to_string(c.x) + " y " +
                     std::to_string(c.y) + " bg " + std::to_string(c.bg) + " length " +
                     std::to_string(c.length) + " over attribute " + std::to_string(c.old_attr));
        // Replaces the dots of SetUp with changing letters and the case's attribute, so a run that
        // altered or moved characters would show.
        for (int offset = 0; offset < console::kCells; ++offset) {
            console::g_screen[2 * offset] = static_cast<std::uint8_t>('a' + offset % 26);
            console::g_screen[2 * offset + 1] = c.old_attr;
        }
        TextWindow window = make(c.frame);
        // Kept for comparison, because recolouring must leave the window's write position and
        // attribute as they were.
        const TextWindow before = window;
        screen::recolour_run(window, c.x, c.y, c.bg, c.length);
        int wrong = 0;
        for (int offset = 0; offset < console::kCells; ++offset) {
            const bool in_run = offset >= c.first && offset < c.first + c.count;
            const std::uint8_t want = in_run ? c.new_attr : c.old_attr;
            if (console::g_screen[2 * offset + 1] != want ||
                console::g_screen[2 * offset] != 'a' + offset % 26) {
                ADD_FAILURE() << "cell offset " << offset;
                // Stops after three wrong cells to keep a misplaced run from flooding the output.
                if (++wrong == 3) {
                    break;
                }
            }
        }
        EXPECT_EQ(window.write_pos, before.write_pos);
        EXPECT_EQ(window.attr, before.attr);
    }
}

TEST_F(WindowTest, WriteTextCentresAtColumnZero) {
    struct Case {
        Frame frame;
        const char* text;
        std::int16_t x, y;
        int column, row;  // where the first character lands
    };
    // Column 0 becomes (width - length) / 2 + 1 within the content, rounded down. Four characters
    // in width 39 give 17 + 1 = 18, and with the frame at column 20 they start at 38. Empty text
    // in width 40 gives 21, so column 41.
    const std::vector<Case> cases = {
        {kFullScreen, "ABCD", 0, 2, 39, 2},
        {{0, 5, 40, 3, 14, 1}, "ABCD", 0, 1, 39, 6},
        {{0, 5, 39, 3, 14, 1}, "ABCD", 0, 1, 38, 6},
        {{0, 5, 39, 3, 14, 1}, "ABC", 0, 1, 39, 6},
        {{0, 5, 40, 3, 14, 1}, "", 0, 1, 41, 6},
        {{0, 5, 40, 3, 14, 1}, "ABCD", 5, 3, 25, 8},
        // Nothing is cut at the window's edge.
        {{0, 5, 40, 3, 14, 1}, "ABCD", 39, 1, 59, 6},
    };
    for (const Case& c : cases) {
        const std::string text_given = c.text;
        const int length = static_cast<int>(text_given.size());
        for (const bool coloured : {false, true}) {
            SCOPED_TRACE(std::string(coloured ? "write_text_coloured" : "write_text") + " \"" +
                         c.text + "\" at x " + std::to_string(c.x) + " y " + std::to_string(c.y) +
                         " in " + describe(c.frame));
            // Both writers run on each case, and the dots must be fresh for the second or it would
            // be compared with the first one's output.
            SetUp();
            TextWindow window = make(c.frame);
            if (coloured) {
                screen::write_text_coloured(window, c.text, c.x, c.y, 12, 2);
            } else {
                screen::write_text(window, c.text, c.x, c.y);
            }
            // One cell on each side is read as well, so text that is shifted or too long shows up
            // as a missing dot.
            EXPECT_EQ(text(c.row, c.column - 1, c.column + length), "." + text_given + ".");
            const auto plain = static_cast<std::uint8_t>(screen::make_attr(c.frame.fg, c.frame.bg));
            EXPECT_EQ(attributes(c.row, c.column - 1, c.column + length),
                      "07" + repeat_attribute(coloured ? 0x2C : plain, length) + "07");
            EXPECT_EQ(touched_cells(), length);
            // After the coloured writer too, the window must be back to, or still have, its own
            // attribute.
            EXPECT_EQ(window.attr, plain);
        }
    }
}

TEST_F(WindowTest, WritePaddedFillsOutTheWidth) {
    const std::string hello = "Hello";
    const std::string long_line = repeat("0123456789", 8) + "ABCDE";
    struct Case {
        const char* name;
        std::string text;
        std::int16_t x, width;
        std::uint8_t pad;
        std::string row4, row5;  // screen rows 4 and 5 (window rows 1 and 2)
    };
    // The width counts from x, not from the window's edge: "abc" at x 3 with width 10 gets 7 pad
    // characters and ends at column 12. Longer text is not cut, so 85 characters put their last
    // five on the next row. Pad 0 is expected to show as the light shade glyph.
    const std::vector<Case> cases = {
        {"5 chars, width 80, pad 32", hello, 1, 80, ' ', hello + repeat(" ", 75), repeat(".", 80)},
        {"5 chars, width 80, pad 0", hello, 1, 80, 0, hello + repeat("░", 75), repeat(".", 80)},
        {"the pad given, width 10", hello, 1, 10, '*', hello + "*****" + repeat(".", 70),
         repeat(".", 80)},
        {"3 chars from x 3, width 10, pad -", "abc", 3, 10, '-', "..abc-------" + repeat(".", 68),
         repeat(".", 80)},
        {"80 chars, width 80", repeat("x", 80), 1, 80, ' ', repeat("x", 80), repeat(".", 80)},
        {"85 chars, width 80", long_line, 1, 80, ' ', long_line.substr(0, 80),
         "ABCDE" + repeat(".", 75)},
        {"empty text, width 3", "", 1, 3, '#', "###" + repeat(".", 77), repeat(".", 80)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TextWindow window = make(kTextWindow);
        screen::write_padded(window, c.text.c_str(), c.x, 1, c.width, c.pad);
        EXPECT_EQ(text(4), c.row4);
        EXPECT_EQ(text(5), c.row5);
        // The row above the text must stay dotted, which shows that nothing was written ahead of
        // the start.
        EXPECT_EQ(text(3), repeat(".", 80));
    }
}

TEST_F(WindowTest, WritePipeCodedAppliesColourCodes) {
    struct Case {
        Frame frame;
        const char* text;
        std::int16_t x;
        int column;  // the first screen column written, on the content's first row
        std::string glyphs, attrs;
    };
    // A code is "|" and two characters, read as a number and ORed with the background: 99 is 0x63,
    // and 0x70 | 0x63 = 0x73. Code 16 is an exception, giving F0 where the OR would give 70.
    // Characters that form no number count as 0, and an unfinished code at the end prints nothing.
    const std::vector<Case> cases = {
        {kStatusWindow, "|14ab|12c", 1, 1, "abc", "7E7E7C"},
        {kStatusWindow, "ab", 1, 1, "ab", "7070"},
        {kStatusWindow, "|16x", 1, 1, "x", "F0"},
        {kStatusWindow, "|20x|99y", 1, 1, "xy", "7473"},
        {kStatusWindow, "| 9x|-1y|abz", 1, 1, "xyz", "79FF70"},
        {kStatusWindow, "|07a|1", 1, 1, "a", "77"},
        {{0, 5, 40, 1, 14, 1}, "q|09r", 2, 22, "qr", "1E19"},
        // Centred by the length less three per "|".
        {kStatusWindow, "|14ab|12c", 0, 39, "abc", "7E7E7C"},
        {kStatusWindow, "|14Thanks", 0, 38, "Thanks", "7E7E7E7E7E7E"},
        {{0, 5, 40, 1, 14, 1}, "|14ab|12cd", 0, 39, "abcd", "1E1E1C1C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at x " + std::to_string(c.x) + " in " +
                     describe(c.frame));
        SetUp();
        TextWindow window = make(c.frame);
        const int row = c.frame.top + 1;
        const int length = static_cast<int>(c.attrs.size() / 2);
        screen::write_pipe_coded(window, c.text, c.x, 1);
        // Column 1 has no neighbour on the left, so the row is then read from the text itself and
        // no leading dot is expected.
        const int from = c.column > 1 ? c.column - 1 : 1;
        EXPECT_EQ(text(row, from, c.column + length), (c.column > 1 ? "." : "") + c.glyphs + ".")
            << "row " << row;
        EXPECT_EQ(attributes(row, c.column, c.column + length - 1), c.attrs);
        // Equal counts mean the code characters themselves take up no cells.
        EXPECT_EQ(touched_cells(), length);
        // Colour codes last for the one call; the next writer starts from the window's own colours
        // again.
        EXPECT_EQ(window.fg, c.frame.fg);
        EXPECT_EQ(window.attr, screen::make_attr(c.frame.fg, c.frame.bg));
    }
}

TEST_F(WindowTest, DrawBevelLeavesTheFrameColumnsAlone) {
    TextWindow window = make(kDialogWindow);
    screen::draw_bevel(window);
    // Columns 19 to 62: one untouched column each side of the frame columns.
    const std::string outside = repeat(".", 44);
    const std::string top = ".." + repeat("▀", 40) + "..";
    const std::string content = ".." + repeat(" ", 40) + "..";
    const std::string bottom = ".." + repeat("▄", 40) + "..";
    // Screen rows 9 to 17: the window covers rows 10 to 16, and the untouched row on each side
    // shows that the bevel does not spill over.
    const std::vector<std::string> rows = {outside, top,     content, content, content,
                                           content, content, bottom,  outside};
    for (int row = 9; row <= 17; ++row) {
        EXPECT_EQ(text(row, 19, 62), rows[row - 9]) << "row " << row;
    }
    // The top edge is drawn with foreground 15 and the bottom edge with 8, both on the window's
    // background 1, which gives 0x1F and 0x18.
    EXPECT_EQ(attributes(10, 19, 62), "0707" + repeat_attribute(0x1F, 40) + "0707");
    EXPECT_EQ(attributes(13, 19, 62), "0707" + repeat_attribute(0x1E, 40) + "0707");
    EXPECT_EQ(attributes(16, 19, 62), "0707" + repeat_attribute(0x18, 40) + "0707");
    // Five content rows and two edge rows, each 40 cells wide.
    EXPECT_EQ(touched_cells(), 40 * 7);
    // The position is one past the last content cell, column 60 of row 15, so drawing the bottom
    // edge on row 16 must not carry it along.
    EXPECT_EQ(window.write_pos, screen::cell_offset(61, 15));
    // The shared full-screen window has to come out with its own colours, 0 on 1, so that later
    // writes through it are not in bevel colours.
    EXPECT_EQ(screen::g_full_screen.attr, 16);
}

TEST_F(WindowTest, StatusWindowBevelCoversRowsOneToThree) {
    // Width 80 at left 0 puts the frame columns at 0 and 81, both off the screen, so the edges
    // fill their rows from side to side.
    TextWindow window = make(kStatusWindow);
    screen::draw_bevel(window);
    EXPECT_EQ(text(1), repeat("▀", 80));
    EXPECT_EQ(attributes(1), repeat_attribute(0x7F, 80));
    EXPECT_EQ(text(2), repeat(" ", 80));
    EXPECT_EQ(attributes(2), repeat_attribute(0x70, 80));
    EXPECT_EQ(text(3), repeat("▄", 80));
    EXPECT_EQ(attributes(3), repeat_attribute(0x78, 80));
    EXPECT_EQ(text(4), repeat(".", 80));
}

TEST_F(WindowTest, SetBackgroundKeepsTheForegroundOfAttr) {
    // The full-screen window starts as 0 on 1, attribute 16, so changing the background to 0
    // leaves attribute 0.
    screen::set_bg(screen::g_full_screen, 0);
    EXPECT_EQ(screen::get_fg(screen::g_full_screen), 0);
    EXPECT_EQ(screen::get_bg(screen::g_full_screen), 0);
    EXPECT_EQ(screen::g_full_screen.attr, 0);

    // The input field leaves its own colours in attr; set_bg keeps that
    // foreground, not the window's fg.
    TextWindow window = make({5, 2, 10, 3, 3, 1});
    // attr now says foreground 14 while fg still says 3. The result 0x5E takes its low digit from
    // attr, and with fg it would have been 0x53.
    window.attr = 0x2E;
    screen::set_bg(window, 5);
    EXPECT_EQ(window.fg, 3);
    EXPECT_EQ(window.bg, 5);
    EXPECT_EQ(window.attr, 0x5E);
}

TEST_F(WindowTest, SetWritePosMovesTheCursorAndWritesNothing) {
    TextWindow window = make(kDialogWindow);
    // Content column 3 and row 2 come to screen column 20 + 3 = 23 and row 10 + 2 = 12. The
    // console cursor moves there together with write_pos.
    screen::set_write_pos(window, 3, 2);
    EXPECT_EQ(window.write_pos, screen::cell_offset(23, 12));
    EXPECT_EQ(console::state().cursor_column, 23);
    EXPECT_EQ(console::state().cursor_row, 12);
    EXPECT_EQ(touched_cells(), 0);
    // Column 0 makes put_char continue at write_pos, which proves that the position set above is
    // the one the next character uses.
    screen::put_char(window, 'K', 0, 0);
    EXPECT_EQ(text(12, 22, 24), ".K.");
}

}  // namespace
