#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace doxshot {

// One thing the user does: a key in BIOS form (an ASCII code, or 0 and a scan
// code), or a notch of the mouse wheel (vertical motion, down positive).
struct Input {
    std::vector<std::uint8_t> bytes;
    int wheel = 0;

    bool operator==(const Input&) const = default;
};

// Parses a key script: words separated by spaces, each a key name (Enter,
// Esc, Space, Tab, Backspace, Up, Down, Left, Right, PgUp, PgDn, Home, End,
// Ins, Del, F1-F12; names are not case-sensitive), a single printable
// character, text:CHARACTERS (printable ASCII, each character one key; a
// space is the Space key, not part of a text), or wheel-up and wheel-down;
// any but text may end in *N to repeat it N times. On a fault `error` names the word
// and the result is empty.
std::vector<Input> parse_keys(const std::string& script, std::string& error);

}  // namespace doxshot
