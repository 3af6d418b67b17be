#pragma once

#include <cstdint>

#include "viewer/search_state.h"

namespace viewer {

// The popup that asks for the search text and the case choice, showing
// those of `search` to begin with. Returns 1 with the text, the case choice
// and the pattern ready in `search`, or 0 when the user cancelled (the text
// then keeps what the last Enter in the field confirmed); either way the
// screen under it is put back.
std::int16_t search_dialog(SearchState& search);

}  // namespace viewer
