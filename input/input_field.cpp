#include "input/input_field.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "input/keys.h"

namespace input {

std::uint8_t g_last_key = 0;

namespace {

// The working copy holds at most this many characters and a terminator.
constexpr std::size_t kWorkingLength = 81;

// Enter, BS, Esc and every character from 32 to 126 (the S lies inside the
// range and changes nothing).
constexpr const char* kOrdinaryKeys = "\r\b\x1bS ..~";
// By scan code: F1-F6, Up, PgUp, Down, PgDn (accepted as the first key only,
// where they end editing at once), then Home, Left, Right, End, Del.
using console::kScanDelete;
using console::kScanDown;
using console::kScanEnd;
using console::kScanF1;
using console::kScanHome;
using console::kScanLeft;
using console::kScanPageDown;
using console::kScanPageUp;
using console::kScanRight;
using console::kScanUp;
constexpr std::uint8_t kScanF6 = kScanF1 + 5;
constexpr KeySet<kScanF1, kKeyRange, kScanF6, kScanUp, kScanPageUp, kScanDown, kScanPageDown>
    kFirstKeyKeys;
constexpr KeySet<kScanF1, kKeyRange, kScanF6, kScanUp, kScanPageUp, kScanDown, kScanPageDown,
                 kScanHome, kScanLeft, kScanRight, kScanEnd, kScanDelete>
    kFirstAndEditingKeys;
constexpr KeySet<kScanHome, kScanLeft, kScanRight, kScanEnd, kScanDelete> kEditingKeys;

// Accepted ordinary keys are at most 126 and accepted extended keys at least
// 100 + 59, so a code above 126 is an extended key.
bool is_extended(std::int16_t key) {
    return key > 126;
}

bool ends_editing_at_once(std::int16_t key) {
    if (key == kKeyEnter || key == kKeyEsc) {
        return true;
    }
    return is_extended(key) &&
           key_set_test(static_cast<std::uint8_t>(key - kExtendedBase), kFirstKeyKeys.text) != 0;
}

void bell() {
    console::console_char('\a');
}

void remove_at(char* text, std::size_t index) {
    std::memmove(text + index, text + index + 1, std::strlen(text + index + 1) + 1);
}

struct Field {
    screen::TextWindow& window;
    std::int16_t x;
    std::int16_t y;
    std::int16_t width;
    std::uint8_t pad;
    // The last index the cursor may take: the field's last cell, kept inside
    // the working copy even for a caller that asks for a wider field.
    std::int16_t last_cell;
    char copy[kWorkingLength + 1];
    std::int16_t cursor = 0;

    std::int16_t length() const { return static_cast<std::int16_t>(std::strlen(copy)); }
    void draw() { screen::write_padded(window, copy, x, y, width, pad); }
    void act(std::int16_t key);
};

void Field::act(std::int16_t key) {
    switch (key) {
        case kKeyBackspace:
            if (cursor == 0) {
                bell();
                return;
            }
            --cursor;
            remove_at(copy, static_cast<std::size_t>(cursor));
            draw();
            return;
        case kKeyDel:
            // Past the last character there is nothing to delete: a refused
            // deletion, so it beeps like BS at the start.
            if (cursor >= length()) {
                bell();
                return;
            }
            remove_at(copy, static_cast<std::size_t>(cursor));
            draw();
            return;
        case kKeyHome:
            cursor = 0;
            return;
        case kKeyEnd:
            cursor = std::min(length(), last_cell);
            return;
        case kKeyLeft:
            if (cursor == 0) {
                bell();
                return;
            }
            --cursor;
            return;
        case kKeyRight:
            if (cursor >= length() || cursor >= last_cell) {
                bell();
                return;
            }
            ++cursor;
            return;
        default:
            break;
    }
    // A printable character takes the place of the one under the cursor and
    // the text ends right after it: typing a new word over the previous one
    // gives the new word, not the new word and the old one's tail. At the end
    // of the text this appends. When characters are dropped the field is
    // drawn again, so that it shows exactly what Enter returns.
    const auto character = static_cast<char>(key);
    const bool drops_characters = cursor + 1 < length();
    copy[cursor] = character;
    copy[cursor + 1] = '\0';
    if (drops_characters) {
        draw();
    } else {
        screen::put_char(window, static_cast<std::uint8_t>(character), 0, 0);
    }
    if (cursor < last_cell) {
        ++cursor;
    }
}

}  // namespace

std::int16_t input_field(screen::TextWindow& window, char* text, std::int16_t x, std::int16_t y,
                         std::int16_t width, std::int16_t fill, const FieldLook& look) {
    console::cursor_shape(console::kCursorNormal);
    window.attr = screen::make_attr(look.fg, look.bg);
    if (has_control_characters(text) != 0) {
        text[0] = '\0';
    }

    const auto last_cell =
        static_cast<std::int16_t>(std::clamp<int>(width, 1, static_cast<int>(kWorkingLength)) - 1);
    Field field{window, x, y, width, look.pad, last_cell, {}};
    std::strncpy(field.copy, text, kWorkingLength);
    field.copy[kWorkingLength] = '\0';
    field.draw();
    screen::set_write_pos(window, x, y);

    std::int16_t key = key_wait(kOrdinaryKeys, kFirstAndEditingKeys.text, 0);
    if (!ends_editing_at_once(key)) {
        for (;;) {
            field.act(key);
            screen::set_write_pos(window, static_cast<std::int16_t>(x + field.cursor), y);
            key = key_wait(kOrdinaryKeys, kEditingKeys.text, 0);
            if (key == kKeyEnter || key == kKeyEsc) {
                break;
            }
        }
    }

    if (key == kKeyEnter) {
        std::strcpy(text, field.copy);
    }
    if (fill != 0) {
        space_fill(text, width);
    }
    window.attr = screen::make_attr(window.fg, window.bg);
    g_last_key = static_cast<std::uint8_t>(key);
    console::cursor_shape(console::kCursorHidden);
    return key == kKeyEsc ? 0 : 1;
}

}  // namespace input
