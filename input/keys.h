#pragma once

#include <cstdint>

#include "console/scan_codes.h"

namespace input {

// Key codes: an ordinary key is its character code; an extended key, which
// the console delivers as 0 and then its scan code, is 100 + scan code.
constexpr std::int16_t kExtendedBase = 100;
constexpr std::int16_t kKeyBackspace = 8;
constexpr std::int16_t kKeyEnter = 13;
constexpr std::int16_t kKeyCtrlX = 24;
constexpr std::int16_t kKeyEsc = 27;
constexpr std::int16_t kKeySpace = 32;
constexpr std::int16_t kKeyF1 = 159;
constexpr std::int16_t kKeyF2 = 160;
constexpr std::int16_t kKeyF3 = 161;
constexpr std::int16_t kKeyF4 = 162;
constexpr std::int16_t kKeyF5 = 163;
constexpr std::int16_t kKeyF6 = 164;
constexpr std::int16_t kKeyHome = 171;
constexpr std::int16_t kKeyUp = 172;
constexpr std::int16_t kKeyPageUp = 173;
constexpr std::int16_t kKeyLeft = 175;
constexpr std::int16_t kKeyRight = 177;
constexpr std::int16_t kKeyEnd = 179;
constexpr std::int16_t kKeyDown = 180;
constexpr std::int16_t kKeyPageDown = 181;
constexpr std::int16_t kKeyDel = 183;

// The 1-based position in `key_set` that holds `character`, or 0. Two dots
// between two characters stand for every character from the one before to
// the one after; codes compare as signed 8-bit numbers.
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

// 1 when the text holds a character outside 32-126, else 0.
std::int16_t has_control_characters(const char* text);

// Appends spaces to `text` up to `length` characters; longer texts stay.
char* space_fill(char* text, std::int16_t length);

}  // namespace input
