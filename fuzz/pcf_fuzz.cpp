// Feeds arbitrary bytes to the PCF font reader: whatever the offsets and
// counts in them say, it reads only inside the bytes, and a refused font
// gives a reason and no glyphs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pixels/font/pcf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string error;
    const pixels::font::Font font = pixels::font::decode_pcf(bytes, error);
    if (!error.empty() && !font.glyphs.empty()) {
        std::abort();
    }
    return 0;
}
