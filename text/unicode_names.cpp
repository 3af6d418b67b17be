/*
 * Looks up a character's name by binary search, which needs kUnicodeNames sorted by code point.
 */
#include "text/unicode_names.h"

#include <algorithm>

namespace text {

std::optional<std::string_view> unicode_name(char32_t code_point) {
    const UnicodeName* end = kUnicodeNames + kUnicodeNameCount;
    const UnicodeName* found = std::lower_bound(
        kUnicodeNames, end, code_point,
        [](const UnicodeName& entry, char32_t wanted) { return entry.code_point < wanted; });
    if (found == end || found->code_point != code_point) {
        return std::nullopt;
    }
    // The view's length is counted up to a NUL, so every name must end in one.
    return std::string_view(kUnicodeNameText + found->name);
}

}  // namespace text
