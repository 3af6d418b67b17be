#include "app/crunch.h"

namespace app {

// Placeholder until the decoder lands.
void decode_crunched(const std::uint8_t*, std::uint16_t, std::uint8_t*) {}

}  // namespace app
