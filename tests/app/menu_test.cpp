#include "app/menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/fixture.h"

namespace {

using testing_support::ConsoleTest;

// Keys as the console delivers them, with a readable name for the trace.
struct Key {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

const Key kUp{"Up", {0, 72}};
const Key kDown{"Down", {0, 80}};

std::string names(const std::vector<Key>& keys) {
    std::string out;
    for (const Key& key : keys) {
        out += std::string(key.name) + " ";
    }
    return out.empty() ? "(no keys)" : out;
}

class MenuTest : public ConsoleTest {
  protected:
    void type(const std::vector<Key>& keys) {
        for (const Key& key : keys) {
            for (std::uint8_t byte : key.bytes) {
                machine.type_byte(byte);
            }
        }
    }

    // Runs the menu with `keys` and no Enter: it draws, handles them and is
    // stopped by the virtual console when it waits for more.
    void menu_after(const std::vector<Key>& keys) {
        type(keys);
        EXPECT_THROW(app::opening_menu(document, viewer_windows, search), console::InputExhausted);
        EXPECT_TRUE(machine.keys.empty());
    }

    static std::string cleared(int count) { return std::string(count, ' '); }
};

TEST_F(MenuTest, DrawsTheQuestionAndHighlightsTheFirstChoice) {
    // Whatever window and colours came before, the menu clears the whole
    // screen to black (the text colour stays) before it draws.
    console::set_output_window(10, 10, 20, 20);
    console::text_attribute(0x4E);
    for (std::uint8_t& byte : console::g_screen) {
        byte = 0xB2;
    }
    menu_after({});
    // The cells of the menu's source on the cleared screen, with the bar lit
    // over the first choice.
    std::vector<std::uint8_t> expected = testing_support::screen_from_source("menu", 0x0E);
    for (int column = 28; column <= 49; ++column) {
        expected[2 * static_cast<std::size_t>((18 - 1) * console::kColumns + column - 1) + 1] =
            0x1F;
    }
    EXPECT_EQ(screen_bytes(), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(console::state().window_left, 1);
    EXPECT_EQ(console::state().window_bottom, 25);
    for (int row : {1, 2, 3, 4, 5, 6, 12, 14, 17, 20, 21, 22, 23, 24, 25}) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(text(row), cleared(console::kColumns));
        EXPECT_EQ(attributes(row), repeat_attribute(0x0E, console::kColumns));
    }
    EXPECT_EQ(text(13, 27, 55), "N E T H E R   G L I M M I N G");
    EXPECT_EQ(attributes(13, 27, 55), repeat_attribute(0x0C, 29));
    EXPECT_EQ(text(15, 13, 70), "Do you want to read the documentation with our own viewer,");
    EXPECT_EQ(attributes(15, 13, 70), repeat_attribute(0x0F, 58));
    EXPECT_EQ(text(16, 13, 67), "or create an ASCII file of the DoX in your current dir?");
    EXPECT_EQ(attributes(16, 13, 67), repeat_attribute(0x0F, 55));
    EXPECT_EQ(text(18, 28, 49), "  Use our own viewer  ");
    EXPECT_EQ(attributes(18, 28, 49), repeat_attribute(0x1F, 22));
    EXPECT_EQ(attributes(18, 27, 27) + attributes(18, 50, 50), "0F0E");
    EXPECT_EQ(text(19, 28, 49), "   Create ASCII DoX   ");
    // The second choice keeps the image's colours: light red text, the
    // cells around it as cleared (spaces on black).
    EXPECT_EQ(attributes(19, 31, 46), repeat_attribute(0x0C, 16));
    EXPECT_EQ(attributes(19, 47, 49), repeat_attribute(0x0E, 3));

    // The logo: block graphics only, in several colours.
    std::set<int> colours;
    for (int row = 7; row <= 11; ++row) {
        for (int column = 1; column <= console::kColumns; ++column) {
            const std::uint8_t character = machine.character_at(column, row);
            if (character != ' ') {
                EXPECT_GE(character, 219) << "row " << row << ", column " << column;
                EXPECT_LE(character, 223) << "row " << row << ", column " << column;
                colours.insert(machine.attribute_at(column, row));
            }
        }
    }
    EXPECT_GE(colours.size(), 3u);
}

TEST_F(MenuTest, UpAndDownMoveTheBarAndWrap) {
    const std::string selected = repeat_attribute(0x1F, 22);
    const std::string left = repeat_attribute(0x0C, 22);
    // The first bar's cells as the image and the cleared screen leave them.
    const std::string second_untouched = repeat_attribute(0x0C, 19) + repeat_attribute(0x07, 3);
    struct MoveCase {
        std::vector<Key> keys;
        std::string row18;
        std::string row19;
    };
    const std::vector<MoveCase> cases = {
        {{}, selected, second_untouched}, {{kUp}, left, selected},
        {{kDown}, left, selected},        {{kUp, kDown}, selected, left},
        {{kDown, kDown}, selected, left}, {{kUp, kUp, kUp}, left, selected},
    };
    for (const MoveCase& example : cases) {
        SCOPED_TRACE("keys: " + names(example.keys));
        SetUp();
        menu_after(example.keys);
        EXPECT_EQ(attributes(18, 28, 49), example.row18);
        EXPECT_EQ(attributes(19, 28, 49), example.row19);
        EXPECT_EQ(text(18, 28, 49), "  Use our own viewer  ");
        EXPECT_EQ(text(19, 28, 49), "   Create ASCII DoX   ");
    }
}

TEST_F(MenuTest, OtherKeysChangeNothing) {
    menu_after({});
    const std::string fresh = screen_bytes();
    const std::vector<Key> ignored = {
        {"a", {'a'}},      {"H", {'H'}},       {"p", {'p'}},     {"1", {'1'}},
        {"Esc", {27}},     {"Space", {' '}},   {"F1", {0, 59}},  {"Left", {0, 75}},
        {"PgDn", {0, 81}}, {"Alt+Q", {0, 16}}, {"Ctrl-X", {24}}, {"Home", {0, 71}},
    };
    for (const Key& key : ignored) {
        SCOPED_TRACE(std::string("key: ") + key.name);
        SetUp();
        menu_after({key});
        EXPECT_EQ(screen_bytes(), fresh);
    }
}

// The menu's activities for real: the viewer and the export, which writes
// its file into the current folder, here a scratch folder of the build.
class MenuChoiceTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        const auto scratch = std::filesystem::path(testing_support::scratch_folder());
        std::filesystem::create_directories(scratch);
        if (first_folder.empty()) {
            first_folder = std::filesystem::current_path();
        }
        std::filesystem::current_path(scratch);
        std::filesystem::remove("ASCII.DOX");
    }

    void TearDown() override {
        std::filesystem::current_path(first_folder);
        MenuTest::TearDown();
    }

    std::filesystem::path first_folder;
};

TEST_F(MenuChoiceTest, EnterRunsTheSelectedActivityAndReturnsWhenItEnds) {
    struct ChoiceCase {
        std::vector<Key> keys;
        bool viewer;
    };
    const std::vector<ChoiceCase> cases = {
        {{}, true}, {{kDown}, false}, {{kUp, kUp}, true}, {{kUp, kDown, kDown}, false}};
    for (const ChoiceCase& example : cases) {
        SCOPED_TRACE("keys: " + names(example.keys) + "Enter");
        SetUp();
        use_viewer_windows();
        load_document({"The first line of the document."});
        type(example.keys);
        machine.type("\r");
        // The viewer reads until Esc; the export waits for one key at its end.
        machine.type(example.viewer ? "\x1b" : "k");
        app::opening_menu(document, viewer_windows, search);
        EXPECT_TRUE(machine.keys.empty());
        // The viewer shows the document from screen row 4 on; the export
        // leaves its file.
        EXPECT_EQ(text(4).find("The first line of the document.") != std::string::npos,
                  example.viewer)
            << text(4);
        EXPECT_EQ(std::filesystem::exists("ASCII.DOX"), !example.viewer);
    }
}

TEST_F(MenuTest, PaintBarSetsOnlyAttributesAndGoesOnIntoTheNextRow) {
    for (int i = 0; i < console::kCells; ++i) {
        console::g_screen[2 * i] = static_cast<std::uint8_t>('a' + i % 26);
        console::g_screen[2 * i + 1] = 0x07;
    }
    app::paint_bar(75, 3, 14, 4, 10);
    EXPECT_EQ(attributes(3, 74, 80), "07" + repeat_attribute(0x4E, 6));
    EXPECT_EQ(attributes(4, 1, 5), repeat_attribute(0x4E, 4) + "07");
    EXPECT_EQ(machine.character_at(75, 3), 'a' + (2 * console::kColumns + 74) % 26);
    // The colours wrap into the attribute byte as make_attr makes them.
    app::paint_bar(1, 1, 15, 9, 1);
    EXPECT_EQ(attributes(1, 1, 2), "9F07");
    // A bar that would run off the screen stops at its last cell.
    app::paint_bar(79, 25, 10, 0, 5);
    EXPECT_EQ(attributes(25, 78, 80), "070A0A");
}

class ClosingTest : public MenuTest {};

TEST_F(ClosingTest, ShowsTheClosingImageOnAClearedScreenAndReturnsTheKey) {
    console::set_output_window(5, 5, 30, 12);
    console::text_attribute(0x1E);
    machine.type("q");
    EXPECT_EQ(app::closing_screen(), 'q');
    EXPECT_EQ(console::state().window_left, 1);
    EXPECT_EQ(console::state().window_top, 1);
    EXPECT_EQ(console::state().window_right, 80);
    EXPECT_EQ(console::state().window_bottom, 25);
    EXPECT_EQ(console::state().attribute, 0x07);

    // Exactly the cells of the screen's source on a screen of grey spaces on
    // black, and a few rows spelled out: the logo's top, the banner, a credit.
    const std::vector<std::uint8_t> expected = testing_support::screen_from_source("closing", 0x07);
    EXPECT_EQ(screen_bytes(), std::string(expected.begin(), expected.end()));
    EXPECT_EQ(text(1, 18, 63), "███▄       ███▄  ████████████▄  ███▄     ▄██▀▄");
    EXPECT_EQ(text(10, 23, 57), "T H E   M O O N B R A K E   C R E W");
    EXPECT_EQ(attributes(10, 23, 57), repeat_attribute(0x0E, 35));
    EXPECT_EQ(text(12, 8, 38), "Story ───────── Wendeline Crask");
    EXPECT_EQ(attributes(12, 8, 12) + attributes(12, 24, 38),
              repeat_attribute(0x0B, 5) + repeat_attribute(0x0F, 15));

    for (int row = 22; row <= console::kRows; ++row) {
        EXPECT_EQ(text(row), cleared(console::kColumns)) << "row " << row;
        EXPECT_EQ(attributes(row), repeat_attribute(0x07, console::kColumns)) << "row " << row;
    }
    // The banner: yellow, between horizontal rules.
    const std::string banner = text(10, 7, 74);
    EXPECT_EQ(banner.rfind("\u2500\u2500", 0), 0u) << banner;
    EXPECT_EQ(banner.substr(banner.size() - 6), "\u2500\u2500") << banner;
    EXPECT_EQ(attributes(10, 7, 74), repeat_attribute(0x0E, 68));
    // Names in two columns, each pair joined by a rule.
    for (int row = 12; row <= 19; ++row) {
        const std::string left = text(row, 6, 40);
        const std::string right = text(row, 41, 75);
        EXPECT_NE(left.find("\u2500\u2500"), std::string::npos) << "row " << row << ": " << left;
        EXPECT_NE(right.find("\u2500\u2500"), std::string::npos) << "row " << row << ": " << right;
    }
    // The frame's sides, rows 8-19, of block and shade characters.
    const std::set<int> frame = {176, 177, 178, 219, 220, 223};
    for (int row = 8; row <= 19; ++row) {
        EXPECT_EQ(frame.count(machine.character_at(2, row)), 1u) << "row " << row;
        EXPECT_EQ(frame.count(machine.character_at(79, row)), 1u) << "row " << row;
    }
    // The small cross right of the logo.
    int cross = 0;
    for (int row = 1; row <= 9; ++row) {
        for (int column = 60; column <= console::kColumns; ++column) {
            cross += machine.character_at(column, row) == 197;
        }
    }
    EXPECT_EQ(cross, 1);
}

TEST_F(ClosingTest, AnExtendedKeyEndsTheWaitAndLeavesItsScanCode) {
    machine.type_extended(72);
    EXPECT_EQ(app::closing_screen(), 0);
    ASSERT_EQ(machine.keys.size(), 1u);
    EXPECT_EQ(machine.keys.front(), 72);
}

}  // namespace
