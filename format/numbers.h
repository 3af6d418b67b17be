#pragma once

#include <cstddef>
#include <string>

namespace format {

// 31402 as "31,402": how the tools' messages write counts, sizes and offsets.
std::string with_thousands(std::size_t number);

}  // namespace format
