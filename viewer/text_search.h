#pragma once

#include <cstddef>
#include <string_view>

namespace viewer {

// Where `pattern` first occurs wholly inside the bytes from `from` up to
// `end`, or `end` when it does not (an empty pattern occurs nowhere). With
// `fold_letters` a text byte a-z also matches the pattern's capital A-Z (the
// search dialog has made the pattern's letters capitals then); no other byte
// is folded. The text is scanned in place at memory speed: the pattern's
// rarest byte is looked for with memchr (in both its cases when letters
// fold), and only where
// it occurs is the whole pattern compared.
const char* find_pattern(const char* from, const char* end, std::string_view pattern,
                         bool fold_letters);

}  // namespace viewer
