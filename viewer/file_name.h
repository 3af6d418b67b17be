#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer {

// A file's name as the screen can show it in `width` cells: its UTF-8
// characters in code page 437, every control character, byte that is no
// UTF-8 and character code page 437 lacks as "?", and a name too long for
// the room cut to "..." and its end, the part that tells files apart.
std::string name_on_screen(std::string_view name, std::size_t width);

}  // namespace viewer
