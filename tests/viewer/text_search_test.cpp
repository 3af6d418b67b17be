#include "viewer/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

// The offset of the first match, or -1.
long found_at(std::string_view text, std::string_view pattern, bool fold) {
    const char* end = text.data() + text.size();
    const char* found = viewer::find_pattern(text.data(), end, pattern, fold);
    return found == end ? -1 : found - text.data();
}

// The same rule spelt out one position and one byte at a time.
long reference_find(std::string_view text, std::string_view pattern, bool fold) {
    if (pattern.empty()) {
        return -1;
    }
    for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        bool equal = true;
        for (std::size_t i = 0; i < pattern.size() && equal; ++i) {
            char c = text[at + i];
            if (fold && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            equal = c == pattern[i];
        }
        if (equal) {
            return static_cast<long>(at);
        }
    }
    return -1;
}

TEST(FindPatternTest, Cases) {
    struct Case {
        std::string text;
        std::string pattern;
        bool fold;
        long expected;
    };
    const Case cases[] = {
        {"the lantern", "LANTERN", true, 4},
        {"the lantern", "LANTERN", false, -1},
        {"the lantern", "lantern", false, 4},
        {"THE The the", "THE", true, 0},
        {"THE The the", "the", false, 8},
        // The rarest byte (Z) is found first in a place too near the start for the rest.
        {"Zoo ozZ", "OZZ", true, 4},
        // A match that would run past the end is no match.
        {"puzzl", "PUZZLE", true, -1},
        {"puzzle", "PUZZLE", true, 0},
        // Only a-z fold: { is [ + 32 and stays itself, as do code page 437's letters.
        {"a{b", "A[B", true, -1},
        {"caf\x82", "CAF\x90", true, -1},
        {"caf\x82", "CAF\x82", true, 0},
        // Lines lie NUL-separated in one text: no match spans the NUL.
        {"ab\0cd"s, "BC", true, -1},
        {"ab\0cd"s, "CD", true, 3},
        // Candidates in both cases, the first failing.
        {"zap Zip zoo", "ZOO", true, 8},
        {"", "A", true, -1},
        {"abc", "", true, -1},
        {"  x  ", " ", true, 0},
        {"x1-2", "1-2", false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(found_at(c.text, c.pattern, c.fold), c.expected)
            << "text \"" << c.text << "\" pattern \"" << c.pattern << "\" fold " << c.fold;
    }
}

// Short random texts over a few letters in both cases, a byte that is a
// capital + 32 without being a letter, space and NUL, against the rule
// itself: the first match is the one found, wherever the anchor lies.
TEST(FindPatternTest, AgreesWithTheRuleOnRandomTexts) {
    std::mt19937 random(21);
    const std::string alphabet = "aAzZ[{ \0"s;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 24, ' ');
        for (char& c : text) {
            c = alphabet[pick(random)];
        }
        std::string pattern(1 + random() % 4, ' ');
        for (char& c : pattern) {
            c = alphabet[pick(random) % 7];  // no NUL in a pattern
        }
        const bool fold = random() % 2 == 0;
        if (fold) {
            for (char& c : pattern) {
                if (c >= 'a' && c <= 'z') {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
        }
        ASSERT_EQ(found_at(text, pattern, fold), reference_find(text, pattern, fold))
            << "text \"" << text << "\" pattern \"" << pattern << "\" fold " << fold;
    }
}

}  // namespace
