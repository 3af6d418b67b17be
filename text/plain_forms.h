#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// The code page 437 byte that shows `code_point` in a line, or nothing when
// code page 437 lacks it or has it only among the control codes (a line
// holds no byte below 32 and no 127).
std::optional<char> printable_cp437(char32_t code_point);

// The same for code page `page`.
std::optional<char> printable_in(int page, char32_t code_point);

// The plain ASCII that people would have typed for the typographic
// punctuation a word processor puts in (dashes, curly quotes, the ellipsis,
// the bullet, thin spaces), or nothing for any other character.
std::optional<std::string_view> ascii_punctuation(char32_t code_point);

// The closest form in code page 437 bytes of a character it lacks: the
// letter without the accents it cannot show (through the character's
// decomposition, so "ǘ" keeps its diaeresis as "ü"), a listed stand-in for
// the letters that have no decomposition ("Ł" is "L", "Œ" is "OE"), the
// compatibility form of ligatures, full-width and superscript forms ("ﬁ" is
// "fi"), and nothing at all for a combining accent or an invisible format
// character. No value when there is no such form.
std::optional<std::string> fold_to_cp437(char32_t code_point);

// The same for code page `page`: "ΐ" is "ϊ" in 737, "ѝ" is "и" in 866, "ґ"
// is "г" in every Cyrillic code page but 1125, which has it.
std::optional<std::string> fold_to_code_page(int page, char32_t code_point);

}  // namespace text
