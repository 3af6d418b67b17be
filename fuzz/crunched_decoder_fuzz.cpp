// Feeds arbitrary bytes to the crunched screen decoder. Whatever screen it
// makes, the encoder can write (unwritten cells only end a row), and
// decoding the encoder's bytes, in its shortest and in its stored form,
// gives that screen again: decode, encode and decode is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "format/crunch_encoder.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFF) {
        return 0;  // a crunched screen's length is a 16-bit count
    }
    const std::vector<std::uint8_t> bytes(data, data + size);
    const format::ScreenImage image = format::decode(bytes);
    fuzz::check(format::first_unreachable_cell(image) == -1);
    for (const auto form : {format::ImageForm::kShortest, format::ImageForm::kStored}) {
        const std::vector<std::uint8_t> encoded = format::encode(image, form);
        fuzz::check(format::decode(encoded) == image);
    }
    return 0;
}
