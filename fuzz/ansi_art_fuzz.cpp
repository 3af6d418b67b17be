// Feeds arbitrary bytes to the ANSI art decoder as each kind of art. A
// screen it takes, written as an ANSI file, must decode to the same screen
// again, unless it holds one of the four characters an ANSI file cannot
// carry; a refusal names a cell on the screen or none.
#include <cstddef>
#include <cstdint>
#include <span>

#include "format/ansi_art.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)format::art_kind(bytes, "fuzz");
    for (const format::ArtKind kind :
         {format::ArtKind::kAnsi, format::ArtKind::kBinary, format::ArtKind::kXBin}) {
        const format::DecodedArt art = format::decode_art(bytes, kind, format::kCodePage437);
        if (!art.image) {
            fuzz::check(!art.fault.message.empty());
            fuzz::check(art.fault.row >= 0 && art.fault.column >= 0);
            continue;
        }
        const format::EncodedArt written = format::encode_ansi(*art.image, "fuzz", 437);
        if (written.bytes.empty()) {
            fuzz::check(written.fault.row >= 1 && written.fault.row <= format::kRows);
            continue;
        }
        const format::DecodedArt again =
            format::decode_art(written.bytes, format::ArtKind::kAnsi, format::kCodePage437);
        fuzz::check(again.image.has_value());
        fuzz::check(*again.image == *art.image);
    }
    return 0;
}
