#pragma once

#include <cstdint>

namespace app {

// The document block at the start of the reserved document area of the
// program image, read through a pointer the optimiser cannot see through, so
// that an area rewritten in the built executable is what the program shows.
const std::uint8_t* document_block();

}  // namespace app
