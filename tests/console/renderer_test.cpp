/*
 * Checks the bytes a renderer sends to a terminal to show an 80 by 25 screen of character and
 * attribute pairs. A test edits a screen and passes it through Wire, which feeds the renderer's
 * output to a model terminal; the test then compares the exact bytes, the model's cells, or both.
 * The renderer remembers what it has sent, so frames and moves must reach the model in the order
 * they were made, and a new placement starts again from a cleared terminal. Later tests cover
 * which part of the screen a terminal shows and how cells look without colours.
 */
#include "console/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "format/code_page.h"
#include "format/cp437.h"
#include "tests/console/terminal_model.h"

namespace {

using console::Cursor;
using console::kColumns;
using console::kRows;
using console::Renderer;
using console::RenderOptions;
using testing_support::TerminalModel;

using Screen = std::array<std::uint8_t, console::kCells * 2>;

// A cell is two bytes, the character at the even index and its attribute at the odd one after it.
Screen filled(std::uint8_t character, std::uint8_t attribute) {
    Screen screen{};
    for (int i = 0; i < console::kCells; ++i) {
        screen[2 * i] = character;
        screen[2 * i + 1] = attribute;
    }
    return screen;
}

// Column and row count from 1, so column 1 of row 2 is cell 80. Text that passes column 80 runs on
// into the next row, and the caller must keep it from running past the last cell.
void put(Screen& screen, int column, int row, const std::string& text, std::uint8_t attribute) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const int index = (row - 1) * kColumns + (column - 1) + static_cast<int>(k);
        screen[2 * index] = static_cast<std::uint8_t>(text[k]);
        screen[2 * index + 1] = attribute;
    }
}

// The default for frames, so that after the first frame the expected bytes of a test hold cell
// changes only and no cursor sequences.
Cursor hidden_cursor() {
    Cursor cursor;
    cursor.visible = false;
    return cursor;
}

// The screen on a terminal of `columns` x `rows`, placed as the terminal
// console places it.
struct Wire {
    // The screen given as first is not drawn; it only decides the placement, such as which row a
    // terminal of 24 rows leaves out. The model is told about background erase from the same
    // options as the renderer, because the two must agree on what a scrolled-in or erased cell
    // looks like.
    explicit Wire(RenderOptions options = {}, int columns = kColumns, int rows = kRows,
                  const Screen& first = Screen{})
        : model(columns, rows, options.background_erase) {
        if (!options.colour) {
            model.refuse_colours();
        }
        place(options, console::place_screen(columns, rows, first.data()));
    }

    // Drawn anew from a clear terminal, as the console does when the
    // placement changes.
    void place(const RenderOptions& options, const console::ScreenPlacement& placement) {
        // The reset and the clear belong together: the renderer forgets what it sent, and the
        // model has to be blank at the same moment, or later diffs would be worked out against
        // cells the terminal does not have.
        console::reset_renderer(renderer, options, placement);
        std::string out;
        console::render_clear(renderer, out);
        model.feed(out);
    }

    // Feeds the model the same bytes it returns, so a test can check their exact form and their
    // effect on the terminal.
    std::string frame(const Screen& screen, const Cursor& cursor = hidden_cursor()) {
        std::string out;
        console::render_frame(renderer, screen.data(), cursor, out);
        model.feed(out);
        return out;
    }

    // The bytes for the move, sent before the console moves the cells.
    std::string move(Screen& screen, int left, int top, int right, int bottom, int new_left,
                     int new_top) {
        std::string out;
        // The renderer must see the cells as they were before the move, since changes not yet sent
        // are still at their old rows. Copying first would make it compare moved cells with a
        // terminal that has not scrolled.
        console::render_move(renderer, screen.data(), left, top, right, bottom, new_left, new_top,
                             out);
        console::copy_rectangle(screen.data(), left, top, right, bottom, new_left, new_top);
        model.feed(out);
        return out;
    }

    // The renderer keeps its own idea of the terminal between calls, while the model keeps what
    // the bytes really did; a test fails when the two drift apart.
    Renderer renderer;
    TerminalModel model;
};

// The mask drops the blink bit, so 0x97 counts as background 1 just as 0x17 does. On a tie the
// lowest colour number wins, because max_element returns the first of equal counts.
int most_common_background(const Screen& screen) {
    std::array<int, 8> counts{};
    for (int i = 0; i < console::kCells; ++i) {
        ++counts[static_cast<std::size_t>((screen[2 * i + 1] >> 4) & 7)];
    }
    return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

// What a cell of the terminal should show.
struct Expected {
    // The defaults describe a margin cell: a blank in the terminal's default colours with no looks
    // set.
    char32_t glyph = U' ';
    int foreground = -1;  // -1: any, for a blank
    // Here -1 is the terminal's default background and is compared exactly, unlike the foreground,
    // which is skipped for a blank.
    int background = -1;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
    bool blank = true;
};

// Works out a cell's look from the screen alone, independently of the renderer. The common
// argument is the most frequent background of the whole screen and matters only without colours.
Expected expected_cell(const Screen& screen, const RenderOptions& options, int common, int column,
                       int row) {
    Expected wanted;
    const int index = (row - 1) * kColumns + (column - 1);
    const std::uint8_t character = screen[2 * index];
    const std::uint8_t attribute = screen[2 * index + 1];
    // The attribute holds blink in bit 7, the background in bits 4 to 6 and the foreground in the
    // low four: 0x97 is blinking, background 1, foreground 7.
    const int background = (attribute >> 4) & 7;
    const int foreground = attribute & 15;
    // NUL and any character whose glyph in the code page is a space count as blank, so the checks
    // on their foreground, bold and blink are skipped.
    wanted.blank = character == 0 || format::code_page_glyph(options.code_page, character) == U' ';
    wanted.glyph =
        wanted.blank ? U' '
        : options.utf8
            ? format::code_page_glyph(options.code_page, character)
            : static_cast<char32_t>(format::code_page_to_ascii(options.code_page, character));
    wanted.background = options.colour ? background : -1;
    // Whether a cell is reversed depends on the rest of the screen: when another background
    // becomes the most common, a cell can change its look without its own bytes changing.
    wanted.reverse = !options.colour && background != common;
    wanted.foreground = options.colour ? foreground : -1;
    // Without colours, bold stands for the bright foregrounds 8 to 15 and also for red, number 4,
    // which would otherwise look like plain text: 0x14 is bold and 0x17 is not.
    wanted.bold = !options.colour && (foreground >= 8 || foreground == 4);
    wanted.blink = (attribute & 0x80) != 0;
    return wanted;
}

// The first cell of the model terminal that does not show what it should,
// described; empty when all do.
std::string first_difference(const TerminalModel& model, const Screen& screen,
                             const RenderOptions& options,
                             const console::ScreenPlacement& placement) {
    // Counted over all 25 rows, including one that a terminal of 24 rows does not show.
    const int common = most_common_background(screen);
    for (int row = 1; row <= placement.terminal_rows; ++row) {
        for (int column = 1; column <= placement.terminal_columns; ++column) {
            const testing_support::ModelCell& shown = model.at(column, row);
            // Goes from the terminal's cell back to the screen's. With a row offset of -1 terminal
            // row 1 is screen row 2; with a column offset of 20 terminal column 21 is screen
            // column 1.
            const int screen_column = column - placement.column_offset;
            const int screen_row = row - placement.row_offset;
            // Margin cells are checked too, so a colour or character that spills outside the
            // screen is caught.
            const bool margin = screen_column < 1 || screen_column > kColumns ||
                                screen_row < placement.first_row || screen_row > placement.last_row;
            const Expected wanted =
                margin ? Expected{}
                       : expected_cell(screen, options, common, screen_column, screen_row);
            // A blank's foreground, bold and blink do not show.
            const bool same =
                shown.glyph == wanted.glyph && shown.background == wanted.background &&
                shown.reverse == wanted.reverse &&
                (wanted.blank || (shown.foreground == wanted.foreground &&
                                  shown.bold == wanted.bold && shown.blink == wanted.blink));
            if (!same) {
                return (margin ? "margin cell " : "screen cell ") + std::to_string(screen_column) +
                       "," + std::to_string(screen_row) + " (terminal " + std::to_string(column) +
                       "," + std::to_string(row) + "): glyph " +
                       std::to_string(static_cast<int>(shown.glyph)) + " for " +
                       std::to_string(static_cast<int>(wanted.glyph)) + ", colours " +
                       std::to_string(shown.foreground) + "/" + std::to_string(shown.background) +
                       " for " + std::to_string(wanted.foreground) + "/" +
                       std::to_string(wanted.background) + ", bold " + std::to_string(shown.bold) +
                       " blink " + std::to_string(shown.blink) + " reverse " +
                       std::to_string(shown.reverse);
            }
        }
    }
    return {};
}

// The model terminal shows `screen` where `placement` puts it: every glyph in
// its colours (a blank's foreground and blink do not show), or without
// colours in its looks; and nothing, in the default colours, around it.
void expect_shows(const TerminalModel& model, const Screen& screen, const RenderOptions& options,
                  const console::ScreenPlacement& placement, const std::string& context) {
    ASSERT_EQ(first_difference(model, screen, options, placement), "") << context;
}

// Works the placement out again from the screen as it is now, so it fits only while that screen
// gives the same placement the Wire was drawn with. A test whose edits change it has to pass the
// placement itself.
void expect_shows(const TerminalModel& model, const Screen& screen, const RenderOptions& options,
                  int columns, int rows, const std::string& context) {
    expect_shows(model, screen, options, console::place_screen(columns, rows, screen.data()),
                 context);
}

TEST(Renderer, AnUnchangedFrameSendsNothing) {
    Wire wire;
    Screen screen = filled(' ', 0x1E);
    put(screen, 3, 4, "Hello", 0x1F);
    EXPECT_FALSE(wire.frame(screen).empty());
    // The cursor stays hidden as well, and that must not be sent a second time either.
    EXPECT_EQ(wire.frame(screen), "");
    expect_shows(wire.model, screen, {}, kColumns, kRows, "first frame");
}

TEST(Renderer, ADiffSendsOnlyTheChangedCellsWithTheShortestMoves) {
    Wire wire;
    Screen screen = filled('.', 0x1E);
    wire.frame(screen);

    put(screen, 10, 5, "X", 0x1E);
    // The sequence names the row before the column, and no colour is sent because the first frame
    // already left 0x1E in force.
    EXPECT_EQ(wire.frame(screen), "\x1b[5;10HX");
    // The adjacent cells need no move at all.
    put(screen, 11, 5, "YZ", 0x1E);
    EXPECT_EQ(wire.frame(screen), "YZ");
    // Seven unchanged cells are jumped over, one is cheaper to write again.
    put(screen, 20, 5, "W", 0x1E);
    // After Z the cursor stands at column 13, so column 20 is 7 to the right. The move takes 4
    // bytes where writing the dots again would take 7.
    EXPECT_EQ(wire.frame(screen), "\x1b[7CW");
    put(screen, 22, 5, "V", 0x1E);
    // The cursor is at column 21 after W; the dot rewrites that cell in one byte, while even the
    // shortest move to the right takes three.
    EXPECT_EQ(wire.frame(screen), ".V");
    // The start of the next row is a line feed and a carriage return away.
    put(screen, 1, 6, "U", 0x1E);
    // The line feed goes down from row 5 and the carriage return back to column 1, two bytes where
    // the shortest absolute move to row 6 takes four.
    EXPECT_EQ(wire.frame(screen), "\n\rU");
    expect_shows(wire.model, screen, {}, kColumns, kRows, "after the diffs");
}

TEST(Renderer, ColoursAreSentOnlyWhenTheyChange) {
    Wire wire;
    Screen screen = filled(' ', 0x07);
    wire.frame(screen);
    put(screen, 1, 3, "ab", 0x1E);  // yellow on blue
    put(screen, 3, 3, "c", 0x1C);   // light red on blue: the foreground only
    put(screen, 4, 3, "d", 0x4C);   // light red on red: the background only
    put(screen, 5, 3, "e", 0xCC);   // blinking
    put(screen, 6, 3, "f", 0x4C);
    // PC and ANSI number the colours differently: blue is 1 in the attribute and 4 in the 44 sent,
    // red is 4 and 1. Thus 0x1E becomes 93;44, 0x1C changes only the foreground to 91, and 0x4C
    // only the background to 41. Since 0xCC is 0x4C with the blink bit, it needs just the 5, and
    // the 25 takes it back. The column is left out of the first move because it is 1.
    EXPECT_EQ(wire.frame(screen), "\x1b[3H\x1b[93;44mab\x1b[91mc\x1b[41md\x1b[5me\x1b[25mf");
}

TEST(Renderer, PcColoursBecomeAnsiOrExactVgaColours) {
    for (const bool truecolor : {false, true}) {
        RenderOptions options;
        options.truecolor = truecolor;
        Wire wire(options);
        Screen screen = filled(' ', 0x00);
        for (int attribute = 0; attribute < 256; ++attribute) {
            // All 256 attributes are laid out 80 to a row, the last at column 16 of row 4. The
            // character is never blank, so the foreground of each is compared as well.
            put(screen, 1 + attribute % 80, 1 + attribute / 80, "#",
                static_cast<std::uint8_t>(attribute));
        }
        const std::string out = wire.frame(screen);
        expect_shows(wire.model, screen, options, kColumns, kRows,
                     truecolor ? "truecolor" : "16 colours");
        // Brown is #AA5500 exactly in truecolor, dark yellow (33) otherwise.
        Wire brown(options);
        // Attribute 0x06 has foreground 6 on black. The semicolons around 33 match it only as an
        // inner part of a longer colour sequence, not as digits of some other number.
        const std::string brown_out = brown.frame(filled('b', 0x06));
        EXPECT_NE(brown_out.find(truecolor ? "38;2;170;85;0" : ";33;"), std::string::npos)
            << brown_out.substr(0, 40);
    }
}

TEST(Renderer, CursorIsPlacedAndShownOrHidden) {
    Wire wire;
    const Screen screen = filled(' ', 0x70);
    wire.frame(screen);
    Cursor cursor;
    cursor.column = 77;
    cursor.row = 2;
    cursor.visible = true;
    // The move comes before the show sequence, so the cursor never appears at its old place.
    // Hiding it again needs no move.
    EXPECT_EQ(wire.frame(screen, cursor), "\x1b[2;77H\x1b[?25h");
    EXPECT_EQ(wire.frame(screen, cursor), "");
    EXPECT_EQ(wire.frame(screen), "\x1b[?25l");
    EXPECT_FALSE(wire.model.cursor_visible());
}

// Rows 4-25 hold a page of text; a one-line scroll is a scroll region.
Screen page_screen() {
    // Rows 1 to 3 stay outside the scrolled page, so a scroll that touched them would disturb the
    // bar on row 2 and be noticed.
    Screen screen = filled(' ', 0x1E);
    put(screen, 1, 2, " Quit ESC", 0x70);
    for (int row = 4; row <= 25; ++row) {
        put(screen, 1, row, "Line " + std::to_string(row) + " of the text", 0x1E);
    }
    return screen;
}

TEST(Renderer, AFullWidthMoveBecomesAScrollOfARegion) {
    for (const bool erase : {false, true}) {
        RenderOptions options;
        options.background_erase = erase;
        Wire wire(options);
        Screen screen = page_screen();
        wire.frame(screen);

        // The region 4 to 25 covers the rows moved and the row they move into. A line feed on its
        // last row then shifts everything up by one. The cursor move has to follow the region,
        // because setting one sends the cursor home, and the last sequence gives the whole
        // terminal back.
        EXPECT_EQ(wire.move(screen, 1, 5, 80, 25, 1, 4), "\x1b[4;25r\x1b[25H\n\x1b[r");
        // The move leaves the old row 25 in the screen, so its text is overwritten here with
        // spaces behind the new words.
        put(screen, 1, 25, "Line 26 of the text                     ", 0x1E);
        const std::string row = wire.frame(screen);
        // Only the new row goes out: with background erase the scrolled-in row
        // is already blank in the right colour and just the text is written.
        EXPECT_EQ(row, erase ? "\x1b[25HLine 26 of the text"
                             : "\x1b[25HLine 26 of the text" + std::string(61, ' '));
        expect_shows(wire.model, screen, options, kColumns, kRows, "after scrolling up");

        // Scrolling down is the mirror image: a reverse line feed on the first row of the same
        // region pushes its rows down and opens row 4.
        EXPECT_EQ(wire.move(screen, 1, 4, 80, 24, 1, 5), "\x1b[4;25r\x1b[4H\x1bM\x1b[r");
        put(screen, 1, 4, "Line 4 again", 0x1E);
        wire.frame(screen);
        expect_shows(wire.model, screen, options, kColumns, kRows, "after scrolling down");
    }
}

TEST(Renderer, ChangesBeforeAMoveAreSentBeforeTheScroll) {
    Wire wire;
    Screen screen = page_screen();
    wire.frame(screen);
    // This change is on the screen but in no frame yet. The move carries row 10 to row 9 along
    // with its new text, so the terminal must have that text before it scrolls, or it would carry
    // the old one along.
    put(screen, 1, 10, "changed", 0x1E);
    const std::string out = wire.move(screen, 1, 5, 80, 25, 1, 4);
    const std::size_t change = out.find("changed");
    ASSERT_NE(change, std::string::npos) << out;
    EXPECT_LT(change, out.find("\x1b[4;25r"));
    wire.frame(screen);
    expect_shows(wire.model, screen, {}, kColumns, kRows, "after the move");
}

TEST(Renderer, OtherMovesOnlyChangeTheScreen) {
    Wire wire;
    Screen screen = page_screen();
    wire.frame(screen);
    const Screen before = screen;
    // A scroll region takes in whole rows, so moving only columns 1 to 40 this way would drag
    // columns 41 to 80 with them. The next frame sends the differences instead.
    EXPECT_EQ(wire.move(screen, 1, 5, 40, 25, 1, 4), "");  // not full width
    EXPECT_NE(screen, before);
    // Rows 4 to 8 go to rows 20 to 24, a copy to another place and not a shift, which no scroll
    // can do.
    EXPECT_EQ(wire.move(screen, 1, 4, 80, 8, 1, 20), "");  // no rows in common
    wire.frame(screen);
    expect_shows(wire.model, screen, {}, kColumns, kRows, "after the moves");
}

TEST(Renderer, NoRawControlByteReachesTheTerminal) {
    for (const bool utf8 : {true, false}) {
        RenderOptions options;
        options.utf8 = utf8;
        Wire wire(options);
        Screen screen = filled(' ', 0x07);
        for (int code = 0; code < 256; ++code) {
            put(screen, 1 + code % 64, 1 + code / 64, std::string(1, static_cast<char>(code)),
                0x07);
        }
        const std::string out = wire.frame(screen);
        expect_shows(wire.model, screen, options, kColumns, kRows, utf8 ? "utf-8" : "ascii");
        if (!utf8) {
            for (const char c : out) {
                // The renderer's own sequences pass this check as well, since the escape byte is
                // 0x1B.
                ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "non-ASCII byte in ASCII mode";
            }
        }
    }
}

// Random drawing and moves, in every combination of the options, with and
// without colours, on terminals of the screen's size, larger (the screen in
// the middle) and of 24 rows (one row left out, which one changing with the
// screen): what the terminal shows after each frame is the screen, and the
// margin stays blank.
TEST(Renderer, RandomFramesAndMovesKeepTheTerminalEqualToTheScreen) {
    // The fixed seed gives the same edits on each run with the same standard library, so the
    // variant and step in a failure message lead back to the same frame.
    std::mt19937 random(20240611);
    const std::pair<int, int> sizes[] = {{kColumns, kRows}, {100, 30}, {kColumns, 24}, {121, 24}};
    for (int variant = 0; variant < 64; ++variant) {
        // The low four bits of the variant choose the options and the two above them the size.
        // Variant 37 is 32 + 4 + 1: size 2, which is 80 by 24, with background erase, truecolor
        // and colours but without UTF-8.
        RenderOptions options;
        options.truecolor = (variant & 1) != 0;
        options.utf8 = (variant & 2) != 0;
        options.background_erase = (variant & 4) != 0;
        options.colour = (variant & 8) == 0;
        const auto [columns, rows] = sizes[variant >> 4];
        Screen screen = page_screen();
        Wire wire(options, columns, rows, screen);
        auto pick = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        for (int step = 0; step < 150; ++step) {
            // With no edits only the cursor and perhaps its visibility change, which has to work
            // without any cell being sent.
            const int edits = pick(0, 4);
            for (int e = 0; e < edits; ++e) {
                // Kinds 0 to 3 draw text, 4 to 7 move full-width rows, which may become a scroll,
                // and 8 and 9 move any rectangle.
                const int kind = pick(0, 9);
                if (kind < 4) {
                    const int column = pick(1, 80);
                    // Keeps the text within its row: from column 78 it is at most 80 - 78 + 1 = 3
                    // long, so drawing at the last row cannot pass the end of the screen.
                    const int length = pick(1, 80 - column + 1);
                    std::string text;
                    for (int k = 0; k < length; ++k) {
                        // The extra spaces make runs of blanks common; the renderer treats those
                        // differently from glyphs, and plain random bytes would rarely produce
                        // them.
                        text += static_cast<char>(pick(0, 3) == 0 ? ' ' : pick(0, 255));
                    }
                    put(screen, column, pick(1, 25), text, static_cast<std::uint8_t>(pick(0, 255)));
                } else if (kind < 8) {
                    const int top = pick(1, 25);
                    const int bottom = pick(top, 25);
                    const int height = bottom - top + 1;
                    // Keeps the moved rows on the screen: 22 rows can start at row 26 - 22 = 4 at
                    // the latest and then end at row 25.
                    const int new_top = pick(1, 26 - height);
                    wire.move(screen, 1, top, 80, bottom, 1, new_top);
                } else {
                    const int left = pick(1, 80);
                    const int right = pick(left, 80);
                    const int top = pick(1, 25);
                    const int bottom = pick(top, 25);
                    wire.move(screen, left, top, right, bottom, pick(1, 81 - (right - left + 1)),
                              pick(1, 26 - (bottom - top + 1)));
                }
            }
            Cursor cursor;
            cursor.visible = pick(0, 1) != 0;
            cursor.column = pick(1, 80);
            cursor.row = pick(1, 25);
            const console::ScreenPlacement placement =
                console::place_screen(columns, rows, screen.data());
            // The edits can make the first or last row blank or fill it, and on 24 rows that
            // changes which one is left out. The renderer's record then belongs to other terminal
            // rows, so the terminal is cleared and drawn anew before the frame.
            if (placement != wire.renderer.placement) {
                wire.place(options, placement);
            }
            wire.frame(screen, cursor);
            const std::string context =
                "variant " + std::to_string(variant) + " step " + std::to_string(step);
            expect_shows(wire.model, screen, options, placement, context);
            // A fatal failure inside expect_shows only returns from that function, so without this
            // check the loop would go on and report every later step too.
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
            // A cursor on the row that is left out has no place on the terminal, so it must be
            // hidden even though the screen wants it shown.
            const bool visible = cursor.visible && cursor.row >= placement.first_row &&
                                 cursor.row <= placement.last_row;
            ASSERT_EQ(wire.model.cursor_visible(), visible) << context;
            if (visible) {
                ASSERT_EQ(wire.model.cursor_row(), cursor.row + placement.row_offset) << context;
                ASSERT_EQ(wire.model.cursor_column(), cursor.column + placement.column_offset)
                    << context;
            }
        }
    }
}

// Puts a line break in place of each escape sequence, so that pieces of text placed by separate
// cursor moves come out as separate lines.
std::string without_sequences(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            ++i;
            if (i < bytes.size() && bytes[i] == '[') {
                // Looks one byte ahead because the opening bracket itself lies between @ and ~ and
                // would end the search at once. The next byte in that range is the sequence's
                // last, and what stands before it is its parameters.
                while (i + 1 < bytes.size() && !(bytes[i + 1] >= '@' && bytes[i + 1] <= '~')) {
                    ++i;
                }
                ++i;
            }
            text += '\n';
            continue;
        }
        text += bytes[i];
    }
    return text;
}

TEST(Renderer, ASmallTerminalGetsANoticeThatFits) {
    // The sizes are too small in both directions, by one column only, by one row only, and by so
    // much that the text has to wrap.
    for (const auto& [columns, rows] : {std::pair{60, 20}, {79, 25}, {80, 23}, {24, 8}}) {
        const std::string notice = console::render_size_notice(columns, rows);
        std::string joined;
        std::size_t line_start = 0;
        const std::string text = without_sequences(notice);
        for (std::size_t i = 0; i <= text.size(); ++i) {
            // The extra step at the end of the text closes a last line that no line break follows.
            if (i == text.size() || text[i] == '\n') {
                const std::string line = text.substr(line_start, i - line_start);
                EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
                if (!line.empty()) {
                    // Joins the wrapped lines with single spaces, so a phrase split over two lines
                    // on a narrow terminal can still be found whole.
                    joined += (joined.empty() ? "" : " ") + line;
                }
                line_start = i + 1;
            }
        }
        const std::string has = std::to_string(columns) + " x " + std::to_string(rows);
        EXPECT_NE(joined.find(has), std::string::npos) << joined;
        EXPECT_NE(joined.find("80 x 24"), std::string::npos) << joined;
        EXPECT_NE(joined.find("press q or Esc to leave"), std::string::npos) << joined;
    }
}

TEST(Renderer, FinalRowsAreTheNonBlankRowsTrimmedInTheirColours) {
    Screen screen = filled(' ', 0x07);
    put(screen, 1, 1, "Thanks", 0x0E);
    put(screen, 8, 1, "V", 0x0C);
    put(screen, 2, 4, "\xb3", 0x1F);
    // Cell 4 * 80 + 5 is column 6 of row 5, so this row holds spaces and one NUL and must produce
    // no line.
    screen[2 * (4 * 80 + 5)] = 0;  // a NUL cell alone is blank too
    // Rows 2 and 3 are left out, not sent as empty lines, and blanks after the last glyph are
    // trimmed while those before it are kept. Each row starts from a reset and ends with one, so
    // the colours of a row do not depend on the one before and do not leak into what the shell
    // prints next.
    EXPECT_EQ(console::render_final_rows(screen.data(), {}),
              "\x1b[0;93;40mThanks\x1b[37m \x1b[91mV\x1b[0m\r\n"
              "\x1b[0;37;40m \x1b[97;44m\xe2\x94\x82\x1b[0m\r\n");
    RenderOptions ascii;
    ascii.utf8 = false;
    EXPECT_EQ(
        console::render_final_rows(screen.data(), ascii),
        "\x1b[0;93;40mThanks\x1b[37m \x1b[91mV\x1b[0m\r\n\x1b[0;37;40m \x1b[97;44m|\x1b[0m\r\n");
    // Blank goes by the character alone here: spaces on blue give no output, although left_out_row
    // does not count such a row as blank.
    EXPECT_EQ(console::render_final_rows(filled(' ', 0x17).data(), {}), "");
}

// A reader of another code page is sent in it: 866's bytes as Cyrillic in
// UTF-8, and without UTF-8 437's stand-ins for what 437 has (the box line)
// and ? for its letters.
TEST(Renderer, TheCodePageDecidesWhatABecomes) {
    Screen screen = filled(' ', 0x07);
    put(screen, 1, 1, "\x8C\xA8\xE0 \xC4", 0x07);
    RenderOptions cyrillic;
    cyrillic.code_page = 866;
    EXPECT_EQ(console::render_final_rows(screen.data(), cyrillic),
              "\x1b[0;37;40m\u041C\u0438\u0440 \u2500\x1b[0m\r\n");
    cyrillic.utf8 = false;
    EXPECT_EQ(console::render_final_rows(screen.data(), cyrillic), "\x1b[0;37;40m??? -\x1b[0m\r\n");
    // Every byte of every code page takes the cells the renderer counts.
    for (const int page : {850, 857, 869, 1125}) {
        RenderOptions options;
        options.code_page = page;
        Wire wire(options);
        Screen all = filled(' ', 0x07);
        for (int code = 32; code < 256; ++code) {
            // The code is also the cell's index, so code 32 stands at column 33 of row 1 and 255
            // at column 16 of row 4. A character sent as anything but one cell would shift its
            // neighbours and show up as a difference.
            all[2 * code] = static_cast<std::uint8_t>(code);
        }
        wire.frame(all);
        EXPECT_EQ(
            first_difference(wire.model, all, options, console::place_screen(80, 25, all.data())),
            "")
            << "code page " << page;
    }
}

}  // namespace

namespace placement {

using console::ScreenPlacement;

// A screen whose first and last rows are blank or not.
Screen with_rows(bool first_blank, bool last_blank) {
    // Spaces on blue do not make a row blank, only a black background does: 0x0E and 0x07 both
    // have background 0, and their foreground does not matter.
    Screen screen = filled(' ', 0x1E);
    put(screen, 1, 1, std::string(80, ' '), first_blank ? 0x0E : 0x1E);
    put(screen, 1, 25, std::string(80, ' '), last_blank ? 0x07 : 0x1E);
    return screen;
}

TEST(ScreenPlacement, TwentyFourRowsLeaveOutTheFirstRowUnlessOnlyTheLastIsBlank) {
    struct Case {
        const char* screen;
        Screen cells;
        int left_out;
    };
    Screen nul_row = with_rows(false, false);
    // Built from a count, since a string made from a literal would stop at its first NUL.
    put(nul_row, 1, 25, std::string(80, '\0'), 0x8F);  // NUL on black, blink bit and all
    Screen glyph_255 = with_rows(false, true);
    put(glyph_255, 40, 25, "\xff", 0x07);  // shows as a blank, but is not a space
    Screen text_on_black = with_rows(false, true);
    put(text_on_black, 1, 25, "farewell", 0x0E);
    // Row 25 is left out in just one situation, when it is blank and row 1 is not; the other three
    // combinations leave out row 1. The cases after the first four pin down what blank means: NUL
    // or space on a black background, with the foreground and the blink bit ignored.
    const Case cases[] = {
        {"menu: blank first row", with_rows(true, false), 1},
        {"closing screen: blank last row", with_rows(false, true), 25},
        {"viewer: neither blank", with_rows(false, false), 1},
        {"cleared screen: both blank", with_rows(true, true), 1},
        {"blue spaces are not blank", filled(' ', 0x10), 1},
        {"NUL cells on black are blank", nul_row, 25},
        {"character 255 is not blank", glyph_255, 1},
        {"text on black is not blank", text_on_black, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        EXPECT_EQ(console::left_out_row(c.cells.data()), c.left_out);
    }
}

TEST(ScreenPlacement, TheScreenIsCentredAndAShortTerminalShowsTwentyFourRows) {
    const Screen viewer = with_rows(false, false);
    const Screen closing = with_rows(false, true);
    struct Case {
        int columns, rows;
        const Screen* screen;
        bool fits;
        int column_offset, row_offset, first_row, last_row;
    };
    // The offsets are half the spare room, rounded down: 120 columns give (120 - 80) / 2 = 20 and
    // 40 rows give (40 - 25) / 2 = 7, while a single spare column or row gives 0 and stays at the
    // right or bottom. On 24 rows, leaving out row 1 needs offset -1 so that row 2 lands on
    // terminal row 1; leaving out row 25 needs no shift.
    const Case cases[] = {
        {80, 25, &viewer, true, 0, 0, 1, 25},    {80, 24, &viewer, true, 0, -1, 2, 25},
        {80, 24, &closing, true, 0, 0, 1, 24},   {120, 40, &viewer, true, 20, 7, 1, 25},
        {200, 60, &viewer, true, 60, 17, 1, 25}, {81, 26, &viewer, true, 0, 0, 1, 25},
        {121, 24, &viewer, true, 20, -1, 2, 25}, {79, 25, &viewer, false, 0, 0, 1, 25},
        {80, 23, &viewer, false, 0, 0, 1, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        EXPECT_EQ(console::fits_terminal(c.columns, c.rows), c.fits);
        // A terminal that is too small gets no placement, so the offsets and rows listed for these
        // cases are never compared.
        if (!c.fits) {
            continue;
        }
        const ScreenPlacement placement =
            console::place_screen(c.columns, c.rows, c.screen->data());
        EXPECT_EQ(placement.terminal_columns, c.columns);
        EXPECT_EQ(placement.terminal_rows, c.rows);
        EXPECT_EQ(placement.column_offset, c.column_offset);
        EXPECT_EQ(placement.row_offset, c.row_offset);
        EXPECT_EQ(placement.first_row, c.first_row);
        EXPECT_EQ(placement.last_row, c.last_row);
    }
}

// The viewer's one-line scroll costs the same bytes on 24 rows as on 25. In
// the middle of a larger terminal it scrolls in the default colours, so that
// the margins stay blank, and the row it brings in is written in its own.
TEST(ScreenPlacement, AOneLineScrollKeepsItsBytesOnEveryPlacement) {
    struct Case {
        int columns, rows;
        bool erase;
        const char* scroll;
        std::size_t new_row_bytes;
    };
    // Region rows are screen rows plus the offset: 4 to 25 become 3 to 24 with -1, and 11 to 32
    // with 7. The 24 bytes are a cursor move of 5 and 19 characters of text. In the middle of a
    // larger terminal the row comes in without its blue: with erase 42 bytes are enough, too few
    // to hold 61 separate spaces, and without it 98 cover all 80 cells and 18 bytes of sequences.
    const Case cases[] = {
        {80, 25, true, "\x1b[4;25r\x1b[25H\n\x1b[r", 24},
        {80, 24, true, "\x1b[3;24r\x1b[24H\n\x1b[r", 24},
        {120, 40, true, "\x1b[0m\x1b[11;32r\x1b[32H\n\x1b[r", 42},
        {120, 40, false, "\x1b[0m\x1b[11;32r\x1b[32H\n\x1b[r", 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                     (c.erase ? " with background erase" : ""));
        RenderOptions options;
        options.background_erase = c.erase;
        Screen screen = page_screen();
        // Row 1 of this page is blue and row 25 has text, so neither is blank and 24 rows leave
        // out row 1. The scrolled rows 4 to 25 therefore all stay visible.
        Wire wire(options, c.columns, c.rows, screen);
        wire.frame(screen);
        EXPECT_EQ(wire.move(screen, 1, 5, 80, 25, 1, 4), c.scroll);
        put(screen, 1, 25, "Line 26 of the text" + std::string(61, ' '), 0x1E);
        EXPECT_EQ(wire.frame(screen).size(), c.new_row_bytes);
        expect_shows(wire.model, screen, options, c.columns, c.rows, "after the scroll");
        wire.move(screen, 1, 4, 80, 24, 1, 5);
        put(screen, 1, 4, "Line 4 again", 0x1E);
        wire.frame(screen);
        expect_shows(wire.model, screen, options, c.columns, c.rows, "after scrolling back");
    }
}

TEST(ScreenPlacement, ARowThatIsNotShownDoesNotScroll) {
    Screen screen = with_rows(false, true);
    Wire wire({}, 80, 24, screen);
    wire.frame(screen);
    // Row 25 is left out: a scroll of rows 4-25 is drawn by the next frame.
    EXPECT_EQ(wire.move(screen, 1, 5, 80, 25, 1, 4), "");
    wire.frame(screen);
    // After the move rows 24 and 25 are both blank on black and row 1 is still blue, so the
    // placement worked out here is the one the Wire was drawn with.
    expect_shows(wire.model, screen, {}, 80, 24, "after the move");
}

}  // namespace placement

namespace monochrome {

// A menu on blue: a grey status bar, a cyan choice bar, bright and red
// text, a red search mark and a blinking word.
Screen menu_like() {
    Screen screen = filled(' ', 0x1E);
    put(screen, 1, 1, " Status" + std::string(73, ' '), 0x70);
    put(screen, 10, 5, " Use our own viewer ", 0x3F);
    put(screen, 10, 6, " plain", 0x17);
    put(screen, 10, 7, "bright", 0x1F);
    put(screen, 10, 8, "red", 0x14);
    // A red background differs from the common blue and so is reversed, while red as a foreground,
    // on the row above, becomes bold.
    put(screen, 10, 9, "moon", 0x4F);
    // The attribute is 0x17 with the blink bit set, so its background is still the common blue and
    // the word blinks without being reversed.
    put(screen, 10, 10, "blink", 0x97);
    return screen;
}

TEST(Monochrome, CellsOffTheCommonBackgroundAreReverseVideoAndNoColourIsSent) {
    for (const bool erase : {false, true}) {
        RenderOptions options;
        options.colour = false;
        options.background_erase = erase;
        Screen screen = menu_like();
        Wire wire(options, 80, 25, screen);
        const std::string out = wire.frame(screen);
        expect_shows(wire.model, screen, options, 80, 25, erase ? "erase" : "no erase");
        // The bar moves: only the cells whose look changed are sent.
        put(screen, 10, 5, " Use our own viewer ", 0x1F);
        put(screen, 10, 6, " plain", 0x3F);
        wire.frame(screen);
        expect_shows(wire.model, screen, options, 80, 25, "after the bar moved");
        // When most cells turn grey, the blue ones are the reverse ones.
        Screen grey = filled(' ', 0x70);
        put(grey, 1, 1, "blue", 0x1E);
        // Columns 8 to 80 of row 1 hold the same spaces in 0x70 as before, but they were reversed
        // on the blue screen and are plain on the grey one. Comparing character and attribute
        // alone would miss them, so the renderer has to compare looks.
        wire.frame(grey);
        expect_shows(wire.model, grey, options, 80, 25, "on grey");
    }
}

TEST(Monochrome, LooksAreSentWithTheSgrsEveryVt100Knows) {
    RenderOptions options;
    options.colour = false;
    Screen screen = filled(' ', 0x07);
    put(screen, 1, 1, "a", 0x07);
    put(screen, 2, 1, "b", 0x0F);  // bold
    put(screen, 3, 1, "c", 0x8F);  // bold and blink
    put(screen, 4, 1, "d", 0x7F);  // bold on grey: reverse too
    put(screen, 5, 1, "e", 0x07);  // all off again: a reset
    Wire wire(options, 80, 25, screen);
    // Looks are added one by one while nothing has to go: bold for b, then blink for c. The d
    // drops the blink, and since that takes a reset, bold has to be sent again with the reverse.
    // The spaces that follow match the cleared terminal and cost nothing, and the first frame ends
    // by hiding the cursor.
    EXPECT_EQ(wire.frame(screen), "\x1b[H\x1b[0ma\x1b[1mb\x1b[5mc\x1b[0;1;7md\x1b[0me\x1b[?25l");
    // Without reverse video or bold in the terminal they are left out.
    options.reverse_video = false;
    options.bold = false;
    Wire plain(options, 80, 25, screen);
    // With bold gone, a and b look the same and need nothing between them, and so do d and e. Only
    // the blink of c is switched on and reset.
    EXPECT_EQ(plain.frame(screen), "\x1b[H\x1b[0mab\x1b[5mc\x1b[0mde\x1b[?25l");
}

TEST(Monochrome, TheFarewellLineIsBoldWithoutColours) {
    Screen screen = filled(' ', 0x07);
    put(screen, 1, 1, "Thanks", 0x0E);
    put(screen, 8, 1, "V", 0x04);
    RenderOptions options;
    options.colour = false;
    // Foreground 14 is bold for being bright and 4 for being red. The space between the words is
    // neither, so bold is reset before it and set again for the V.
    EXPECT_EQ(console::render_final_rows(screen.data(), options),
              "\x1b[0;1mThanks\x1b[0m \x1b[1mV\x1b[0m\r\n");
}

}  // namespace monochrome
