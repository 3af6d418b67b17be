/*
 * Turns console bytes into signed 16-bit key codes and tests them, and text, against what the
 * current code page counts as printable. key_wait drives the key path: it reads a key, tests it
 * against the set for its kind, and only then converts it with key_code. The set test and the text
 * check share is_typed_letter, so both follow the console's current code page. Search folding
 * keeps one static table, refilled when that page changes.
 */
#include "input/keys.h"

#include <cstring>

#include "console/console.h"
#include "format/code_page.h"

namespace input {

std::int16_t key_set_test(std::uint8_t character, const char* key_set) {
    // Signed comparison puts bytes from 128 up below zero: 200 becomes -56, outside a range such
    // as space to '~'.
    const auto c = static_cast<std::int8_t>(character);
    const auto length = static_cast<long>(std::strlen(key_set));
    for (long i = 0; i < length; ++i) {
        // A range needs a character on each side of its two dots; the bounds
        // themselves are tested as ordinary characters before and after it.
        if (key_set[i] == '.' && i < length - 2 && key_set[i + 1] == '.' && i > 0) {
            const auto lower = static_cast<std::int8_t>(key_set[i - 1]);
            const auto upper = static_cast<std::int8_t>(key_set[i + 2]);
            if (lower < c && c < upper) {
                // With the set "0..9", '5' matches at the first dot, index 1, and gives 2; '9'
                // gives 4.
                return static_cast<std::int16_t>(i + 1);
            }
            // Letters above 127 fail the signed test, so a range reaching beyond both 'a' and 'z'
            // admits them here.
            if (lower < 'a' && upper > 'z' && is_typed_letter(character)) {
                return static_cast<std::int16_t>(i + 1);
            }
            // Skips the second dot, which would otherwise match a typed '.' as a set member.
            ++i;
            continue;
        }
        if (static_cast<std::int8_t>(key_set[i]) == c) {
            return static_cast<std::int16_t>(i + 1);
        }
    }
    return 0;
}

std::int16_t key_code(ConsoleKey key) {
    if (key.extended) {
        return extended_key(key.code);
    }
    if (console::state().code_page != format::kDefaultCodePage) {
        return static_cast<std::int16_t>(static_cast<std::int8_t>(key.code));
    }
    return static_cast<std::int16_t>(key.code);
}

ConsoleKey read_console_key() {
    const std::uint8_t character = console::read_key();
    if (character != 0) {
        return ConsoleKey{false, character};
    }
    // The scan code must be taken now; left unread, 72 would come back as an ordinary 'H'.
    return ConsoleKey{true, console::read_key()};
}

std::int16_t key_wait(const char* ordinary_set, const char* extended_set, std::int16_t upper_case) {
    for (;;) {
        const ConsoleKey key = read_console_key();
        if (!key.extended) {
            // Folding comes before the test, so the set must list capitals: 'x' matches 'X' and
            // returns 88.
            const std::uint8_t character = upper_case != 0 ? ascii_capital(key.code) : key.code;
            if (key_set_test(character, ordinary_set) != 0) {
                return key_code(ConsoleKey{false, character});
            }
            continue;
        }
        if (key_set_test(key.code, extended_set) != 0) {
            return key_code(key);
        }
    }
}

std::uint8_t ascii_capital(std::uint8_t character) {
    return character >= 'a' && character <= 'z' ? static_cast<std::uint8_t>(character - 'a' + 'A')
                                                : character;
}

void ascii_capitals(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(ascii_capital(static_cast<std::uint8_t>(*p)));
    }
}

const std::uint8_t* search_fold_table() {
    static int page = 0;
    static std::uint8_t table[256];
    if (page != console::state().code_page) {
        page = console::state().code_page;
        for (int code = 0; code < 256; ++code) {
            const auto byte = static_cast<std::uint8_t>(code);
            table[code] = page == format::kDefaultCodePage ? ascii_capital(byte)
                                                           : format::fold_case(page, byte);
        }
    }
    // Callers share this storage, and a later call after a page change overwrites it.
    return table;
}

std::uint8_t search_fold(std::uint8_t character) {
    return search_fold_table()[character];
}

void search_folds(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        *p = static_cast<char>(search_fold(static_cast<std::uint8_t>(*p)));
    }
}

bool is_typed_letter(std::uint8_t character) {
    const int page = console::state().code_page;
    return character >= 128 && page != format::kDefaultCodePage &&
           format::is_code_page_letter(page, character);
}

std::int16_t has_control_characters(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        // As signed values, bytes from 128 up fall below 32, so the upper test catches only 127.
        const auto c = static_cast<std::int8_t>(*p);
        if ((c < 32 || c > 126) && !is_typed_letter(static_cast<std::uint8_t>(*p))) {
            return 1;
        }
    }
    return 0;
}

char* space_fill(char* text, std::int16_t length) {
    const auto current = static_cast<long>(std::strlen(text));
    if (current < length) {
        std::memset(text + current, ' ', static_cast<std::size_t>(length - current));
        // The padding overwrote the old terminator, so the buffer needs length + 1 bytes.
        text[length] = '\0';
    }
    return text;
}

}  // namespace input
