/*
 * Checks the keyboard helpers: matching a key against a set, waiting for an acceptable key,
 * finding control characters and padding a string with spaces. The set match is tested by itself
 * first, since the strings given to the key wait are written in the same notation, with ".." for a
 * range. Tests that wait for keys queue bytes on the virtual console, where an extended key is a 0
 * followed by its scan code. The string helpers need no console.
 */
#include "input/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "console/virtual/virtual_console.h"
#include "tests/support/fixture.h"

namespace {

using KeysTest = testing_support::ConsoleTest;

// Bytes as C escapes, so that a failing case names its control characters.
std::string shown(const std::string& bytes) {
    std::string out;
    for (const char byte : bytes) {
        // Going through unsigned char keeps a byte such as 0x82 at 130 where plain char is signed
        // and would make it negative.
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 32 && code < 127) {
            out += byte;
        } else {
            out += "\\x" + std::to_string(code);
        }
    }
    return out;
}

TEST(KeySetTest, RangesIncludeBothBoundsAndCompareSigned) {
    struct Case {
        std::uint8_t character;
        const char* key_set;
        std::int16_t position;
    };
    // The result is a position in the set string counted from 1, and 0 means no match. A character
    // strictly inside a range gets the position of the first dot: in ";..@HIPQ", ';' is 1, '=' is
    // 2, '@' is 4 and 'P' is 7. Dots with no bound on both sides count as themselves, so '.' is 3
    // in "ab.." and 2 in "a.b".
    const std::vector<Case> cases = {
        {'a', "a..e", 1},
        {'c', "a..e", 2},
        {'e', "a..e", 4},
        {'f', "a..e", 0},
        {'.', "a..e", 0},
        {' ', " ..~", 1},
        {'.', " ..~", 2},
        {'A', " ..~", 2},
        {'~', " ..~", 4},
        {127, " ..~", 0},
        {130, " ..~", 0},
        {'.', "ab..", 3},
        {'.', "a.b", 2},
        {'b', "a.b", 3},
        {'a', "", 0},
        {'.', "", 0},
        {'\r', "\r\b\x1bS ..~", 1},
        {'\b', "\r\b\x1bS ..~", 2},
        {'\x1b', "\r\b\x1bS ..~", 3},
        {'S', "\r\b\x1bS ..~", 4},
        {'T', "\r\b\x1bS ..~", 6},
        {'\t', "\r\b\x1bS ..~", 0},
        {'=', ";..@HIPQ", 2},
        {'@', ";..@HIPQ", 4},
        {'P', ";..@HIPQ", 7},
        {'J', ";..@HIPQ", 0},
        {' ', "!..~", 0},
        {'!', "!..~", 1},
        // Codes from 128 rank below 0, so this range holds 128 to 255.
        {200, "\x80..\xff", 2},
        {'A', "\x80..\xff", 0},
        // A range written high to low holds nothing between its bounds.
        {'m', "z..a", 0},
        {'z', "z..a", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input::key_set_test(c.character, c.key_set), c.position)
            << "character " << int{c.character} << " in \"" << shown(c.key_set) << "\"";
    }
}

TEST_F(KeysTest, KeyWaitDropsKeysOutsideBothSets) {
    struct Case {
        std::vector<std::uint8_t> typed;
        const char* ordinary;
        const char* extended;
        std::int16_t upper_case;
        std::int16_t code;
        // What remains shows how far the wait read: it must stop at the first accepted key and
        // leave later ones queued.
        std::deque<std::uint8_t> left;  // keys still queued afterwards
    };
    // In the {135, 128} case the code would be 128 even if 135 were raised to it; the empty queue
    // is what proves that 135 was dropped and the second key accepted.
    const std::vector<Case> cases = {
        {{'H', '\r'}, "\r", "HP", 0, 13, {}},
        {{'H', 0, 72, '\r'}, "\r", "HP", 0, 172, {'\r'}},
        {{0, 80}, "\r", "HP", 0, 180, {}},
        // An extended key is never tested against the ordinary set, nor an
        // ordinary key against the extended one.
        {{0, 13, 'P', '\r'}, "\r", "HP", 0, 13, {}},
        {{'y'}, "YN", "", 1, 'Y', {}},
        {{'n'}, "YN", "", 1, 'N', {}},
        {{'y', 'n', 'N'}, "YN", "", 0, 'N', {}},
        // Only a to z are raised; code page 437 letters stay as they are.
        {{135, 128}, "\x80", "", 1, 128, {}},
        {{135}, "\x87", "", 1, 135, {}},
        {{0, 72, 0, 80, 0, 59, ' '}, " \x1b", "", 0, ' ', {}},
        {{0, 59}, "", ";..@", 0, 159, {}},
        {{0, 64}, "", ";..@", 0, 164, {}},
        {{0, 16}, "", "\x10", 0, 116, {}},
    };
    for (const Case& c : cases) {
        std::string typed;
        for (const std::uint8_t byte : c.typed) {
            typed += std::to_string(byte) + " ";
        }
        SCOPED_TRACE("typed " + typed + "with \"" + shown(c.ordinary) + "\" and \"" +
                     shown(c.extended) + "\", upper case " + std::to_string(c.upper_case));
        machine.keys.assign(c.typed.begin(), c.typed.end());
        // When every typed key is dropped, the wait runs into the empty queue and throws. Catching
        // that here turns it into a failure of this case and lets the others run.
        try {
            EXPECT_EQ(input::key_wait(c.ordinary, c.extended, c.upper_case), c.code);
        } catch (const console::InputExhausted&) {
            ADD_FAILURE() << "no typed key was accepted";
        }
        EXPECT_EQ(machine.keys, c.left);
    }
    // The console is not reset between cases, so this one count covers all of them: dropped keys
    // make no sound.
    EXPECT_EQ(machine.bells, 0);
}

TEST_F(KeysTest, KeyCodesAreOneHundredAndTheScanCode) {
    struct Case {
        std::uint8_t scan;
        std::int16_t code;
    };
    const std::vector<Case> cases = {
        {59, input::kKeyF1},   {60, input::kKeyF2},       {61, input::kKeyF3},
        {62, input::kKeyF4},   {63, input::kKeyF5},       {64, input::kKeyF6},
        {71, input::kKeyHome}, {72, input::kKeyUp},       {73, input::kKeyPageUp},
        {75, input::kKeyLeft}, {77, input::kKeyRight},    {79, input::kKeyEnd},
        {80, input::kKeyDown}, {81, input::kKeyPageDown}, {83, input::kKeyDel},
    };
    for (const Case& c : cases) {
        machine.type_extended(c.scan);
        // The set's letters are the scan codes read as characters: ';' to '@' are 59 to 64, 'G' is
        // 71 and 'S' is 83.
        EXPECT_EQ(input::key_wait("", ";..@GHIKMOPQS", 0), c.code) << "scan code " << int{c.scan};
    }
    // The table compares two things that could both shift together, so three constants are also
    // pinned to plain numbers.
    EXPECT_EQ(input::kKeyF1, 159);
    EXPECT_EQ(input::kKeyUp, 172);
    EXPECT_EQ(input::kKeyDown, 180);
}

TEST(ControlCharacterTest, AnythingOutsidePrintableAsciiCounts) {
    struct Case {
        const char* text;
        std::int16_t result;
    };
    // The space (32) and the tilde (126) are the outermost characters that do not count; 31 and
    // 127 lie just outside. One such character is enough, wherever it stands.
    const std::vector<Case> cases = {
        {"", 0},        {"Hint for chapter two", 0},
        {" ~!", 0},     {"a\tb", 1},
        {"abc\x7f", 1}, {"\x82xyz", 1},
        {"\x1f", 1},    {"end\xff", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(input::has_control_characters(c.text), c.result) << "\"" << shown(c.text) << "\"";
    }
}

TEST(SpaceFillTest, ExtendsButNeverShortens) {
    struct Case {
        const char* text;
        std::int16_t length;
        const char* result;
    };
    // The length is a minimum: "ab" to 5 gains three spaces, while a length at or below the text's
    // own, including 0 and -1, changes nothing.
    const std::vector<Case> cases = {
        {"ab", 5, "ab   "}, {"abcdef", 3, "abcdef"}, {"abc", 0, "abc"},    {"", 0, ""},
        {"", 4, "    "},    {"abcd", 4, "abcd"},     {"abcd", -1, "abcd"},
    };
    for (const Case& c : cases) {
        std::ostringstream trace;
        trace << '"' << c.text << "\" to " << c.length;
        SCOPED_TRACE(trace.str());
        // The bytes after the terminator show whether anything past n was written.
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        std::strcpy(buffer, c.text);
        EXPECT_EQ(input::space_fill(buffer, c.length), buffer);
        EXPECT_STREQ(buffer, c.result);
        // For "ab" to 5 the terminator is byte 5, so the 10 bytes from index 6 on must still be
        // 'X'.
        const std::size_t end = std::strlen(c.result) + 1;
        EXPECT_EQ(std::string(buffer + end, sizeof buffer - end),
                  std::string(sizeof buffer - end, 'X'));
    }
}

}  // namespace
