#pragma once

#include <cstddef>
#include <cstdint>

#include "console/scan_codes.h"

namespace input {

// Key codes: an ordinary key is its character code; an extended key, which
// the console delivers as 0 and then its scan code, is 100 + scan code. In
// a code page other than 437, whose letters 128-255 are typed, an ordinary
// key is its code as a signed 8-bit number (128-255 are -128 to -1), so that
// no letter reads as F1-F6, Home, Up or any other extended key: in code page
// 866 'Я' (159) is -97 and F1 stays 159.
constexpr std::int16_t kExtendedBase = 100;

constexpr std::int16_t extended_key(std::uint8_t scan_code) {
    return static_cast<std::int16_t>(kExtendedBase + scan_code);
}

constexpr std::int16_t kKeyBackspace = 8;
constexpr std::int16_t kKeyEnter = 13;
constexpr std::int16_t kKeyCtrlX = 24;
constexpr std::int16_t kKeyEsc = 27;
constexpr std::int16_t kKeySpace = 32;
constexpr std::int16_t kKeyF1 = extended_key(console::kScanF1);
constexpr std::int16_t kKeyF2 = extended_key(console::kScanF1 + 1);
constexpr std::int16_t kKeyF3 = extended_key(console::kScanF1 + 2);
constexpr std::int16_t kKeyF4 = extended_key(console::kScanF1 + 3);
constexpr std::int16_t kKeyF5 = extended_key(console::kScanF1 + 4);
constexpr std::int16_t kKeyF6 = extended_key(console::kScanF1 + 5);
constexpr std::int16_t kKeyHome = extended_key(console::kScanHome);
constexpr std::int16_t kKeyUp = extended_key(console::kScanUp);
constexpr std::int16_t kKeyPageUp = extended_key(console::kScanPageUp);
constexpr std::int16_t kKeyLeft = extended_key(console::kScanLeft);
constexpr std::int16_t kKeyRight = extended_key(console::kScanRight);
constexpr std::int16_t kKeyEnd = extended_key(console::kScanEnd);
constexpr std::int16_t kKeyDown = extended_key(console::kScanDown);
constexpr std::int16_t kKeyPageDown = extended_key(console::kScanPageDown);
constexpr std::int16_t kKeyDel = extended_key(console::kScanDelete);

// One key as the console delivers it: an ordinary character, or, after a 0,
// the scan code of an extended key.
struct ConsoleKey {
    bool extended = false;
    std::uint8_t code = 0;
};

// Reads one key from the console, taking the 0 that announces an extended
// key and the scan code after it together.
ConsoleKey read_console_key();

// The key code of `key`: its character, or 100 + its scan code.
std::int16_t key_code(ConsoleKey key);

// Marks a range in a KeySet: every code from the one before it to the one
// after (written as the two dots key_set_test reads).
constexpr std::uint8_t kKeyRange = 0;

// A key set spelled with named codes, for key_set_test and key_wait.
template <std::uint8_t... Codes>
struct KeySet {
    static constexpr std::size_t kLength = (std::size_t{0} + ... + (Codes == kKeyRange ? 2 : 1));
    char text[kLength + 1] = {};

    constexpr KeySet() {
        const std::uint8_t codes[] = {Codes...};
        std::size_t at = 0;
        for (const std::uint8_t code : codes) {
            if (code == kKeyRange) {
                text[at++] = '.';
                text[at++] = '.';
            } else {
                text[at++] = static_cast<char>(code);
            }
        }
    }
};

// The 1-based position in `key_set` that holds `character`, or 0. Two dots
// between two characters stand for every character from the one before to
// the one after; codes compare as signed 8-bit numbers. In a code page other
// than 437 a range that holds every letter a-z holds that code page's
// letters too (the printable text of the field and the search text check).
std::int16_t key_set_test(std::uint8_t character, const char* key_set);

// Reads keys until one is in `ordinary_set` (ordinary keys by character) or
// `extended_set` (extended keys by scan code) and returns its key code; with
// `upper_case` non-zero, letters a-z count as capitals. Other keys are
// consumed silently.
std::int16_t key_wait(const char* ordinary_set, const char* extended_set, std::int16_t upper_case);

// The letters a-z made capitals; every other character, code page 437
// letters above 127 included, stays as it is.
std::uint8_t ascii_capital(std::uint8_t character);
void ascii_capitals(char* text);

// The byte a case-blind search compares: in code page 437 the capital of
// a-z, as the reader always had it; in another code page the lower case
// its fold table gives (857: I with ı, İ with i).
std::uint8_t search_fold(std::uint8_t character);
void search_folds(char* text);

// search_fold for every byte, as one table of 256 (made again only when the
// code page changes), for a search that folds a whole text.
const std::uint8_t* search_fold_table();

// Whether `character` is a letter of the console's code page above 127,
// which counts as printable text outside code page 437.
bool is_typed_letter(std::uint8_t character);

// 1 when the text holds a character outside 32-126 (and outside the code
// page's letters, outside 437), else 0.
std::int16_t has_control_characters(const char* text);

// Appends spaces to `text` up to `length` characters; longer texts stay.
char* space_fill(char* text, std::int16_t length);

}  // namespace input
