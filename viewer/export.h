#pragma once

#include <cstdint>

namespace viewer {

// The menu's second choice: writes every line to "ASCII.DOX" in the current
// directory and waits for one key, which it returns.
std::uint8_t export_document();

}  // namespace viewer
