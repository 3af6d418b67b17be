// Feeds arbitrary terminal input to the key decoder, whole and in pieces, and
// checks what must always hold: nothing is consumed beyond the input, the
// time-out settles everything, every 0 is followed by a scan code, no other
// key byte is above 127 (it would collide with an extended key's code), and
// the keys do not depend on how the bytes were split on their way in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/terminal/key_decoder.h"
#include "fuzz/check.h"

namespace {

struct Outcome {
    std::vector<std::uint8_t> keys;
    std::size_t mouse_reports = 0;
};

void take(Outcome& outcome, const console::DecodedInput& decoded, std::size_t count,
          bool at_timeout) {
    fuzz::check(decoded.consumed <= count);
    fuzz::check(!(at_timeout && decoded.incomplete));
    fuzz::check(!at_timeout || decoded.consumed == count);
    fuzz::check(decoded.incomplete || decoded.consumed == count);
    // Extended keys come as pairs: a 0 is never the last byte of a batch.
    for (std::size_t i = 0; i < decoded.keys.size(); ++i) {
        if (decoded.keys[i] == 0) {
            fuzz::check(i + 1 < decoded.keys.size());
            ++i;
        } else {
            fuzz::check(decoded.keys[i] < 128);
        }
    }
    outcome.keys.insert(outcome.keys.end(), decoded.keys.begin(), decoded.keys.end());
    outcome.mouse_reports += decoded.mouse.size();
}

// Decodes `bytes` arriving in pieces whose sizes come from `sizes`, then
// settles the rest as the time-out would.
Outcome decode_in_pieces(const std::uint8_t* bytes, std::size_t count, const std::uint8_t* sizes,
                         std::size_t size_count) {
    Outcome outcome;
    console::KeyDecoder decoder;
    std::vector<std::uint8_t> pending;
    std::size_t next = 0;
    std::size_t piece = 0;
    while (next < count) {
        std::size_t length = size_count == 0 ? count : 1 + sizes[piece++ % size_count] % 16;
        if (length > count - next) {
            length = count - next;
        }
        pending.insert(pending.end(), bytes + next, bytes + next + length);
        next += length;
        const console::DecodedInput decoded =
            console::decode_input(decoder, pending.data(), pending.size(), false);
        take(outcome, decoded, pending.size(), false);
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(decoded.consumed));
    }
    const console::DecodedInput decoded =
        console::decode_input(decoder, pending.data(), pending.size(), true);
    take(outcome, decoded, pending.size(), true);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte says how many of the following bytes describe pieces.
    const std::size_t size_count = data[0] % 8 < size - 1 ? data[0] % 8 : size - 1;
    const std::uint8_t* sizes = data + 1;
    const std::uint8_t* bytes = sizes + size_count;
    const std::size_t count = size - 1 - size_count;
    const Outcome whole = decode_in_pieces(bytes, count, nullptr, 0);
    const Outcome pieces = decode_in_pieces(bytes, count, sizes, size_count);
    fuzz::check(whole.keys == pieces.keys);
    fuzz::check(whole.mouse_reports == pieces.mouse_reports);
    return 0;
}
