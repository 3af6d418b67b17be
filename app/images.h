#pragma once

#include <cstdint>

namespace app {

// The stored full-screen images in the crunched screen format, made at build
// time from data/menu.screen and data/closing.screen.
extern const std::uint8_t kMenuImage[];
extern const std::uint16_t kMenuImageLength;
extern const std::uint8_t kClosingImage[];
extern const std::uint16_t kClosingImageLength;

}  // namespace app
