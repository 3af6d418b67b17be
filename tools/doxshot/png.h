#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace doxshot {

// An 8-bit RGB picture, rows top first, 3 bytes a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    bool operator==(const Picture&) const = default;
};

// The picture as PNG file bytes (8-bit RGB, no interlace). Empty, with
// `error` set, when libpng fails.
std::vector<std::uint8_t> encode_png(const Picture& picture, std::string& error);

// Reads a PNG file of any colour type as 8-bit RGB (alpha dropped, palette
// and grey expanded). On a fault `error` says what and the picture is empty.
Picture read_png(const std::string& path, std::string& error);

// Each pixel made a `scale` x `scale` block.
Picture scaled(const Picture& picture, int scale);

}  // namespace doxshot
