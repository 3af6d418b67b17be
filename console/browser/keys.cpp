#include "console/browser/keys.h"

#include <array>

#include "console/scan_codes.h"
#include "format/cp437.h"

namespace console::browser {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t code;  // the ASCII code, or 0 for an extended key
    std::uint8_t scan;  // the scan code of an extended key
};

// The named keys a PC keyboard has. Modifiers do not change them, as on the
// terminal, except where the BIOS has a key of its own (Shift+Tab and the
// Alt forms of Tab, Backspace and Enter, handled below).
constexpr std::array<NamedKey, 22> kNamedKeys = {{
    {"Enter", 13, 0},
    {"Escape", 27, 0},
    {"Backspace", 8, 0},
    {"Tab", 9, 0},
    {"ArrowUp", 0, kScanUp},
    {"ArrowDown", 0, kScanDown},
    {"ArrowLeft", 0, kScanLeft},
    {"ArrowRight", 0, kScanRight},
    {"PageUp", 0, kScanPageUp},
    {"PageDown", 0, kScanPageDown},
    {"Home", 0, kScanHome},
    {"End", 0, kScanEnd},
    {"Insert", 0, kScanInsert},
    {"Delete", 0, kScanDelete},
    {"F1", 0, kScanF1},
    {"F2", 0, kScanF1 + 1},
    {"F3", 0, kScanF1 + 2},
    {"F4", 0, kScanF1 + 3},
    {"F5", 0, kScanF1 + 4},
    {"F6", 0, kScanF1 + 5},
    {"F7", 0, kScanF1 + 6},
    {"F8", 0, kScanF1 + 7},
}};

// Control-letter shortcuts that stay the browser's: copy and paste (a paste
// arrives through its own event), and those of windows and tabs, which a page
// cannot take away anyway.
constexpr std::string_view kBrowserControlLetters = "cvwtnqrl";

std::string extended(std::uint8_t scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

// The one character of `key`, or -1 when it names a key or holds more than
// one character.
long single_character(std::string_view key) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(key.data());
    const format::Utf8Character unit = format::decode_utf8(bytes, key.size(), 0);
    if (unit.length == 0 || unit.length != key.size()) {
        return -1;
    }
    return unit.code_point;
}

std::string named_key_bytes(const NamedKey& named, int modifiers) {
    const bool alt = (modifiers & kAlt) != 0;
    if (named.code == 9) {
        if (alt) {
            return extended(kScanAltTab);
        }
        return (modifiers & kShift) != 0 ? extended(kScanBackTab) : std::string("\t");
    }
    if (named.code == 8 && alt) {
        return extended(kScanAltBackspace);
    }
    if (named.code == 13 && alt) {
        return extended(kScanAltEnter);
    }
    if (named.code != 0) {
        return std::string(1, static_cast<char>(named.code));
    }
    return extended(named.scan);
}

}  // namespace

std::string key_bytes(std::string_view key, int modifiers) {
    if ((modifiers & kMeta) != 0) {
        return {};
    }
    for (const NamedKey& named : kNamedKeys) {
        if (named.name == key) {
            return named_key_bytes(named, modifiers);
        }
    }
    if (key == "F9" || key == "F10") {
        return extended(static_cast<std::uint8_t>(kScanF1 + (key == "F9" ? 8 : 9)));
    }
    const long character = single_character(key);
    if (character < 0) {
        return {};  // F11, F12, lone modifiers, dead keys and the like
    }
    const bool letter =
        (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
    const char lower = letter ? static_cast<char>(character | 0x20) : '\0';
    if ((modifiers & kControl) != 0 && (modifiers & kAlt) == 0) {
        if (letter) {
            if (kBrowserControlLetters.find(lower) != std::string_view::npos) {
                return {};
            }
            return std::string(1, static_cast<char>(lower - 'a' + 1));
        }
        if (character == ' ' || character == '@') {
            return extended(kScanCtrlAt);  // the NUL key
        }
        return {};
    }
    if ((modifiers & kAlt) != 0 && (modifiers & kControl) == 0) {
        if (letter) {
            return extended(kScanAltLetter[lower - 'a']);
        }
        if ((character >= '0' && character <= '9') || character == '-' || character == '=') {
            const int offset = character == '0'   ? 9
                               : character == '-' ? 10
                               : character == '=' ? 11
                                                  : static_cast<int>(character - '1');
            return extended(static_cast<std::uint8_t>(kScanAltDigit1 + offset));
        }
        return {};
    }
    // A printable character goes through code page 437. Codes above 127
    // are not delivered: as key codes, 159 to 181 would read as F1 to PgDn,
    // and the program's own text input takes ASCII only. Ctrl+Alt is AltGr
    // on many layouts, which types characters like any other key.
    const int code = format::unicode_to_cp437(static_cast<char32_t>(character));
    if (code < 32 || code > 126) {
        return {};
    }
    return std::string(1, static_cast<char>(code));
}

std::string paste_bytes(std::string_view utf8, std::size_t room) {
    std::string keys;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::size_t at = 0;
    while (at < utf8.size() && keys.size() < room) {
        const format::Utf8Character unit = format::decode_utf8(bytes, utf8.size(), at);
        if (unit.length == 0) {
            break;
        }
        if (unit.code_point >= 32 && unit.code_point <= 126) {
            keys.push_back(static_cast<char>(unit.code_point));
        }
        at += unit.length;
    }
    return keys;
}

}  // namespace console::browser
