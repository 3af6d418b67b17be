#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace format {

// Why `image` is not a whole ELF executable whose initialised, writable data
// holds the `size` bytes at `offset`, or nothing when it is. A copy cut
// short, or bytes that only happen to hold an area's markers, would make a
// reader that cannot start, so the packer refuses them: the ELF header, the
// program and section headers and every part they describe must lie inside
// the file, and the area must sit in a loaded, writable section whose bytes
// come from the file. This is as much of ELF as the document area needs.
std::optional<std::string> check_executable(std::span<const std::uint8_t> image, std::size_t offset,
                                            std::size_t size);

}  // namespace format
