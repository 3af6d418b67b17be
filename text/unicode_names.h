#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace text {

// One entry of the name table made from the Unicode character database at
// build time (text/unicode_names.cmake).
struct UnicodeName {
    char32_t code_point;
    const char* name;
};
extern const UnicodeName kUnicodeNames[];
extern const std::size_t kUnicodeNameCount;

// The Unicode name of a character the messages name rather than show:
// controls (by their old names, "BELL"), format and space characters, the
// combining accents and the general punctuation. Nothing for the rest.
std::optional<std::string_view> unicode_name(char32_t code_point);

}  // namespace text
