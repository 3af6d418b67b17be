#include "viewer/search_dialog.h"

#include <cstring>

#include "console/console.h"
#include "input/input_field.h"
#include "input/keys.h"
#include "screen/saved.h"
#include "screen/window.h"

namespace viewer {

namespace {

constexpr std::int16_t kFieldColumn = 5;
constexpr std::int16_t kFieldRow = 2;
constexpr std::int16_t kFieldWidth = SearchState::kTextLength;
// Yellow on blue over light shade.
constexpr input::FieldLook kFieldLook{14, 1, screen::kLightShade};
// The yes word starts here on the toggle's row; the no word five further on,
// and the cursor waits two cells after that.
constexpr std::int16_t kToggleColumn = 16;
constexpr std::int16_t kToggleRow = 5;
constexpr std::int16_t kChosenFg = 14;
constexpr std::int16_t kChosenBg = 1;

// The chosen word is always in capitals and yellow on blue; the other one in
// lower case in the window's own colours.
void draw_case_toggle(screen::TextWindow& window, std::int16_t case_sensitive) {
    const auto no_column = static_cast<std::int16_t>(kToggleColumn + 5);
    if (case_sensitive == 1) {
        screen::write_text_coloured(window, "YES", kToggleColumn, kToggleRow, kChosenFg, kChosenBg);
        screen::write_text_coloured(window, "no", no_column, kToggleRow, screen::get_fg(window),
                                    screen::get_bg(window));
    } else {
        screen::write_text_coloured(window, "NO", no_column, kToggleRow, kChosenFg, kChosenBg);
        screen::write_text_coloured(window, "yes", kToggleColumn, kToggleRow,
                                    screen::get_fg(window), screen::get_bg(window));
    }
    screen::set_write_pos(window, static_cast<std::int16_t>(kToggleColumn + 7), kToggleRow);
}

// Raw characters, no key set: anything but Enter or Esc flips the choice, so
// an extended key (0, then its scan code) flips it twice and leaves it.
// Returns 1 for Enter, 0 for Esc.
std::int16_t run_case_toggle(screen::TextWindow& window, std::int16_t& case_sensitive) {
    console::cursor_shape(console::kCursorNormal);
    std::uint8_t character = 0;
    for (;;) {
        draw_case_toggle(window, case_sensitive);
        character = console::read_key();
        if (character == input::kKeyEnter || character == input::kKeyEsc) {
            break;
        }
        case_sensitive = case_sensitive == 0 ? 1 : 0;
    }
    console::cursor_shape(console::kCursorHidden);
    return character == input::kKeyEnter ? 1 : 0;
}

// A text worth searching for has at least one character from 33 to 126, or
// outside code page 437 one of the code page's letters (the key set test
// counts them in the range).
bool worth_searching(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (input::key_set_test(static_cast<std::uint8_t>(*p), "!..~") != 0) {
            return true;
        }
    }
    return false;
}

void make_pattern(SearchState& search) {
    std::memcpy(search.pattern, search.text, sizeof search.pattern);
    search.pattern[sizeof search.pattern - 1] = '\0';
    if (search.case_sensitive == 0) {
        input::search_folds(search.pattern);
    }
}

}  // namespace

std::int16_t search_dialog(SearchState& search) {
    // Left 0 centres the 40 columns: left 20, inside columns 21 to 60.
    screen::TextWindow* window = screen::construct_window(nullptr, 0, 10, 40, 5, 0, 7);
    if (window == nullptr) {
        screen::fatal_error("ERROR: Not enuff memory!");
    }
    screen::open(*window, 1);
    screen::write_text(*window, "Enter text string to search for:", 0, 1);
    screen::write_text(*window, "Case-sensitive search?", 0, 4);
    draw_case_toggle(*window, search.case_sensitive);

    for (;;) {
        if (input::input_field(*window, search.text, kFieldColumn, kFieldRow, kFieldWidth, 0,
                               kFieldLook) == 0) {
            screen::close(*window);
            screen::release_window(window);
            return 0;
        }
        if (!worth_searching(search.text)) {
            continue;
        }
        if (run_case_toggle(*window, search.case_sensitive) == 1) {
            break;
        }
    }
    make_pattern(search);
    screen::close(*window);
    screen::release_window(window);
    return 1;
}

}  // namespace viewer
