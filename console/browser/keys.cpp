#include "console/browser/keys.h"

#include <array>

#include "console/scan_codes.h"
#include "format/code_page.h"
#include "format/cp437.h"

namespace console::browser {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t code;  // the ASCII code, or 0 for an extended key
    std::uint8_t scan;  // the scan code of an extended key
};

// The named keys the program reads. Tab is not among them: it moves the
// focus in and out of the screen, as on any page. Of the function keys only
// F1 (search) and F2 (print) mean something to the program; the others stay
// the browser's (F5 reloads, F6 goes to the address bar, F11, F12).
constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"Enter", 13, 0},
    {"Escape", 27, 0},
    {"Backspace", 8, 0},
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
}};

constexpr char kControlX = 24;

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

bool letter_or_digit(long character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9');
}

// The byte a typed character is, or -1 when it types nothing: printable
// ASCII, and outside code page 437 that code page's letters.
int typed_code(char32_t character, int page) {
    if (character >= 32 && character <= 126) {
        return static_cast<int>(character);
    }
    if (page == format::kDefaultCodePage) {
        return -1;
    }
    const int code = format::unicode_to_code_page(page, character);
    return code >= 128 && format::is_code_page_letter(page, static_cast<std::uint8_t>(code)) ? code
                                                                                             : -1;
}

}  // namespace

std::string key_bytes(std::string_view key, int modifiers, int code_page) {
    const bool control = (modifiers & kControl) != 0;
    const bool alt = (modifiers & kAlt) != 0;
    if ((modifiers & kMeta) != 0) {
        return {};
    }
    for (const NamedKey& named : kNamedKeys) {
        if (named.name == key) {
            // Every Ctrl or Alt form of a named key is the browser's: Alt+Left
            // goes back, Ctrl+PgDn to the next tab, Ctrl+Home to the top.
            if (control || alt) {
                return {};
            }
            return named.code != 0 ? std::string(1, static_cast<char>(named.code))
                                   : extended(named.scan);
        }
    }
    const long character = single_character(key);
    if (character < 0) {
        return {};  // Tab, the other function keys, lone modifiers, dead keys
    }
    // Ctrl-X leaves search mode; every other Ctrl combination (print, find,
    // save, bookmark, tabs) belongs to the browser.
    if (control && !alt) {
        return character == 'x' || character == 'X' ? std::string(1, kControlX) : std::string();
    }
    // With Alt, or Ctrl+Alt (AltGr on many layouts), a letter or digit is a
    // browser shortcut (Alt+F opens its menu, Alt+1 a tab); any other
    // character is what the layout types, such as the Mac's Option+L for @
    // or AltGr+Q on a German keyboard.
    if (alt && letter_or_digit(character)) {
        return {};
    }
    // A printable character goes through the console's code page. In 437
    // codes above 127 are not delivered: as key codes, 159 to 181 would read
    // as F1 to PgDn, and the program's own text input takes ASCII only. In
    // another code page its letters are typed as their bytes.
    const int code = typed_code(static_cast<char32_t>(character), code_page);
    if (code < 0) {
        return {};
    }
    return std::string(1, static_cast<char>(code));
}

std::string paste_bytes(std::string_view utf8, std::size_t room, int code_page) {
    std::string keys;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::size_t at = 0;
    while (at < utf8.size() && keys.size() < room) {
        const format::Utf8Character unit = format::decode_utf8(bytes, utf8.size(), at);
        if (unit.length == 0) {
            break;
        }
        if (const int code = unit.code_point < 0
                                 ? -1
                                 : typed_code(static_cast<char32_t>(unit.code_point), code_page);
            code >= 0) {
            keys.push_back(static_cast<char>(code));
        }
        at += unit.length;
    }
    return keys;
}

}  // namespace console::browser
