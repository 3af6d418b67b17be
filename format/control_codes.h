#pragma once

#include <cstdint>

namespace format {

// The control characters of the code page text the program sends out:
// the printer stream (a carriage return, each line then line feed and
// carriage return, a form feed to end the page) and the exported file's
// line ends.
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace format
