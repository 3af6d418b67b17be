#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace text {

// One entry of the name table made from the Unicode character database at
// build time (text/unicode_names.cmake): the name is at offset `name` of
// kUnicodeNameText. Offsets rather than pointers keep the table out of what
// the loader must relocate when the program starts, so that its pages are
// read only by a message that names a character.
struct UnicodeName {
    char32_t code_point;
    std::uint32_t name;
};
extern const char kUnicodeNameText[];
extern const UnicodeName kUnicodeNames[];
extern const std::size_t kUnicodeNameCount;

// The Unicode name of a character the messages name rather than show:
// controls (by their old names, "BELL"), format and space characters, the
// combining accents and the general punctuation. Nothing for the rest.
std::optional<std::string_view> unicode_name(char32_t code_point);

}  // namespace text
