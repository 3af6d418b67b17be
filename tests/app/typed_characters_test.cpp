// Characters from outside ASCII, typed or pasted in a real terminal, reach the
// program through the terminal console's key decoder. Key codes from 100 up
// name extended keys (100 + scan code), so any such character that got
// through would act as a key: a-acute (160) as F2, which prints. Each of
// 128-255 is sent here in turn to every screen that reads the keyboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/menu.h"
#include "console/virtual/virtual_console.h"
#include "tests/support/fixture.h"
#include "viewer/document.h"
#include "viewer/search_dialog.h"
#include "viewer/viewer.h"

namespace {

using testing_support::pasted;
using testing_support::terminal_keys;
using testing_support::typed_cp437;

struct Delivery {
    const char* name;
    bool paste;
};
constexpr Delivery kDeliveries[] = {{"typed", false}, {"pasted", true}};

// The keys the terminal console queues for character `code`, typed or pasted.
std::string keys_for(int code, const Delivery& delivery) {
    const std::string character = typed_cp437(static_cast<std::uint8_t>(code));
    return terminal_keys(delivery.paste ? pasted(character) : character);
}

class TypedCharactersTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        use_viewer_windows();
        // More than a page, so that Home, End and the page keys would move.
        std::vector<std::string> lines;
        lines.reserve(60);
        for (int i = 0; i < 60; ++i) {
            lines.push_back("Line " + std::to_string(i));
        }
        load_document(lines);
    }

    // A fresh machine for the next case.
    void restart() {
        TearDown();
        machine = console::VirtualConsole();
        SetUp();
    }

    // Runs the viewer on `keys` and then Esc; the screen it leaves.
    std::string viewer_after(const std::string& keys) {
        machine.type(keys + "\x1b");
        EXPECT_NO_THROW(viewer::run_viewer(document, viewer_windows, search))
            << "the viewer waited for another key";
        EXPECT_TRUE(machine.keys.empty());
        return screen_bytes();
    }

    // Runs the menu on `keys` until it waits for more; the screen it shows.
    std::string menu_after(const std::string& keys) {
        machine.type(keys);
        EXPECT_THROW(app::opening_menu(document, viewer_windows, search), console::InputExhausted);
        return screen_bytes();
    }

    // Runs `check` on a fresh machine with the keys of each character
    // 128-255, typed and then pasted.
    template <typename Check>
    void for_every_character(Check check) {
        for (const Delivery& delivery : kDeliveries) {
            for (int code = 128; code <= 255; ++code) {
                SCOPED_TRACE(std::string(delivery.name) + " character " + std::to_string(code));
                restart();
                check(keys_for(code, delivery));
            }
        }
    }
};

TEST_F(TypedCharactersTest, DoNothingInTheViewer) {
    const std::string unmoved = viewer_after("");
    for_every_character([&](const std::string& keys) {
        EXPECT_EQ(viewer_after(keys), unmoved);
        EXPECT_EQ(document.top_line, 0);
        EXPECT_TRUE(machine.printer_calls.empty()) << "printing started";
        EXPECT_TRUE(machine.printer_bytes.empty());
    });
}

TEST_F(TypedCharactersTest, DoNothingInTheMenu) {
    const std::string fresh = menu_after("");
    for_every_character([&](const std::string& keys) { EXPECT_EQ(menu_after(keys), fresh); });
}

TEST_F(TypedCharactersTest, DoNothingInTheSearchFieldOrTheCaseToggle) {
    for_every_character([&](const std::string& character) {
        // In the field between two letters, then once in the toggle: the text
        // keeps its two letters and the choice stays "no".
        std::string keys = "a";
        keys.append(character).append("b\r").append(character).append("\r");
        machine.type(keys);
        EXPECT_EQ(viewer::search_dialog(search), 1);
        EXPECT_STREQ(search.text, "ab");
        EXPECT_EQ(search.case_sensitive, 0);
        EXPECT_TRUE(machine.keys.empty());
    });
}

// A paste is text for the one-line field: its line ends do not end the field
// (nor flip the toggle after it).
TEST_F(TypedCharactersTest, PastedLineEndsDoNotEndTheSearchField) {
    for (const std::string line_end : {"\r", "\n", "\r\n"}) {
        SCOPED_TRACE("line end " + std::to_string(line_end.size()) + " bytes, first " +
                     std::to_string(line_end[0]));
        restart();
        std::string text = "ab";
        text.append(line_end).append("cd").append(line_end);
        machine.type(terminal_keys(pasted(text)) + "\r\r");
        EXPECT_EQ(viewer::search_dialog(search), 1);
        EXPECT_STREQ(search.text, "abcd");
        EXPECT_EQ(search.case_sensitive, 0);
        EXPECT_TRUE(machine.keys.empty());
    }
}

}  // namespace
