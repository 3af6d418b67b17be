#include "viewer/text_search.h"

#include <cstdint>
#include <cstring>

#include "input/keys.h"

namespace viewer {

namespace {

constexpr int kCaseDistance = 'a' - 'A';

bool is_capital(std::uint8_t c) {
    return c >= 'A' && c <= 'Z';
}

// How rare a byte is in the texts people read: the higher, the fewer
// places the anchor of the scan stops at. Letters by their frequency in
// English, the space and the vowels most common, punctuation and code page
// 437's upper half rarer than any letter.
int rarity(std::uint8_t c) {
    constexpr std::string_view kLettersByFrequency = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
    if (c >= 'a' && c <= 'z') {
        c = static_cast<std::uint8_t>(c - kCaseDistance);
    }
    if (is_capital(c)) {
        return 1 + static_cast<int>(kLettersByFrequency.find(static_cast<char>(c)));
    }
    if (c == ' ') {
        return 0;
    }
    if (c >= '0' && c <= '9') {
        return 20;
    }
    return 40;
}

std::size_t rarest_position(std::string_view pattern) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < pattern.size(); ++i) {
        if (rarity(static_cast<std::uint8_t>(pattern[i])) >
            rarity(static_cast<std::uint8_t>(pattern[best]))) {
            best = i;
        }
    }
    return best;
}

bool folded_equal(const char* text, std::string_view pattern, const std::uint8_t* fold) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (fold[static_cast<std::uint8_t>(text[i])] != static_cast<std::uint8_t>(pattern[i])) {
            return false;
        }
    }
    return true;
}

// The next `wanted` at or after `from`, or `end`.
const char* next_byte(const char* from, const char* end, std::uint8_t wanted) {
    if (from >= end) {
        return end;
    }
    const void* found = std::memchr(from, wanted, static_cast<std::size_t>(end - from));
    return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace

const char* find_pattern(const char* from, const char* end, std::string_view pattern,
                         bool fold_letters) {
    if (pattern.empty() || static_cast<std::size_t>(end - from) < pattern.size()) {
        return end;
    }
    // A folded anchor is looked for in its two cases at once: each memchr
    // runs ahead to its next occurrence, and the nearer of the two is tried.
    // The two cases are the bytes that fold to the pattern's byte (A and a
    // in code page 437, я and Я in 866); no code page folds three bytes to
    // one.
    const std::uint8_t* fold = input::search_fold_table();
    const std::size_t anchor = rarest_position(pattern);
    const auto capital = static_cast<std::uint8_t>(pattern[anchor]);
    std::uint8_t small = capital;
    if (fold_letters) {
        for (int code = 0; code < 256; ++code) {
            if (code != capital && fold[code] == capital) {
                small = static_cast<std::uint8_t>(code);
                break;
            }
        }
    }
    const bool two_cases = small != capital;
    // Only anchors with the whole pattern around them inside the text count.
    const char* first = from + anchor;
    const char* last = end - (pattern.size() - anchor);  // the last anchor place
    const char* scan_end = last + 1;
    const char* next_capital = next_byte(first, scan_end, capital);
    const char* next_small = two_cases ? next_byte(first, scan_end, small) : scan_end;
    for (;;) {
        const char* candidate = next_capital < next_small ? next_capital : next_small;
        if (candidate == scan_end) {
            return end;
        }
        const char* start = candidate - anchor;
        if (fold_letters ? folded_equal(start, pattern, fold)
                         : std::memcmp(start, pattern.data(), pattern.size()) == 0) {
            return start;
        }
        if (candidate == next_capital) {
            next_capital = next_byte(candidate + 1, scan_end, capital);
        } else {
            next_small = next_byte(candidate + 1, scan_end, small);
        }
    }
}

}  // namespace viewer
