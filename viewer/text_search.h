#pragma once

#include <cstddef>
#include <string_view>

namespace viewer {

// Where `pattern` first occurs wholly inside the bytes from `from` up to
// `end`, or `end` when it does not (an empty pattern occurs nowhere). With
// `fold_letters` each text byte is folded as input::search_fold folds it
// before it is compared (the search dialog has folded the pattern so): in
// code page 437 a-z match the pattern's capitals A-Z and no other byte is
// folded, in another code page its letters match in either case. The text is scanned in place at
// memory speed: the pattern's rarest byte is looked for with memchr (in both its cases when letters
// fold), and only where
// it occurs is the whole pattern compared.
const char* find_pattern(const char* from, const char* end, std::string_view pattern,
                         bool fold_letters);

}  // namespace viewer
