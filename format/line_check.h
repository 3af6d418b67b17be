#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/numbers.h"
#include "format/screen_image.h"

namespace format {

// The longest line a document holds: the width of the viewer's rows.
constexpr std::size_t kMaxLineCharacters = kColumns;

// Where `line` lies in `bytes` once checked: its first byte and length.
struct CheckedLine {
    std::size_t start = 0;
    std::size_t length = 0;
};

// Checks `count` lines whose first bytes `start_of(line)` gives against the
// limits every reader of a document relies on: each starts in the text
// between `text` and `index` of `bytes`, ends in a NUL before `index`, holds
// at most 80 characters and no control character (no byte below 32, no
// 127). Each good line goes to `take(line, start, length)`, which may refuse
// it with a reason of its own; the first line that breaks a limit is the
// answer, and then no further line is taken. The NUL
// is looked for in at most 81 bytes, so a line without one costs no more
// than a long line.
template <typename StartOf, typename Take>
std::optional<std::string> check_lines(std::span<const std::uint8_t> bytes, std::size_t text,
                                       std::size_t index, std::size_t count, StartOf start_of,
                                       Take take) {
    const auto name = [](std::size_t line) { return "line " + with_thousands(line + 1); };
    for (std::size_t line = 0; line < count; ++line) {
        const std::size_t start = start_of(line);
        if (start < text || start >= index) {
            return name(line) + " starts at byte " + with_thousands(start) +
                   ", outside the text (bytes " + with_thousands(text) + " to " +
                   with_thousands(index) + ")";
        }
        const std::size_t reach = std::min(index - start, kMaxLineCharacters + 1);
        const std::uint8_t* first = bytes.data() + start;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(first, 0, reach));
        const std::size_t length = nul == nullptr ? reach : static_cast<std::size_t>(nul - first);
        for (std::size_t at = 0; at < length; ++at) {
            if (first[at] < 32 || first[at] == 127) {
                char code[8];
                std::snprintf(code, sizeof code, "0x%02X", first[at]);
                return name(line) + " holds control byte " + code;
            }
        }
        if (length > kMaxLineCharacters) {
            return name(line) + " is longer than 80 characters";
        }
        if (nul == nullptr) {
            return name(line) + " runs into the line index without its NUL";
        }
        if (auto refused = take(line, start, length)) {
            return refused;
        }
    }
    return std::nullopt;
}

// The lines of a document read out of its bytes and held to the limits every
// reader of one relies on, or why they are not: then no line is given.
struct DocumentLines {
    std::vector<std::string> lines;
    std::optional<std::string> error;
};

// The lines of `bytes` that check_lines takes, as copies, or its answer.
template <typename StartOf>
DocumentLines read_checked_lines(std::span<const std::uint8_t> bytes, std::size_t text,
                                 std::size_t index, std::size_t count, StartOf start_of) {
    DocumentLines result;
    result.lines.reserve(count);
    result.error = check_lines(
        bytes, text, index, count, start_of,
        [&](std::size_t, std::size_t start, std::size_t length) -> std::optional<std::string> {
            result.lines.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, length);
            return std::nullopt;
        });
    if (result.error) {
        result.lines.clear();
    }
    return result;
}

}  // namespace format
