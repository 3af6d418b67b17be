#pragma once

#include <cstdint>

#include "format/document_area.h"

namespace app {

// The area's layout is format::DocumentArea; the generated source names it
// from inside this namespace.
using DocumentArea = format::DocumentArea;

// Defined in the source doxpack generates at build time. Not const, so it
// lands in initialised data as one piece, and no read of it can be folded.
extern DocumentArea g_document_area;

// The document block at the start of the reserved document area of the
// program image, read through a pointer the optimiser cannot see through, so
// that an area rewritten in the built executable is what the program shows.
const std::uint8_t* document_block();

}  // namespace app
