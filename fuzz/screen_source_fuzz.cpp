// Feeds arbitrary text to the screen source parser of the screen encoder.
// A source it takes, written back out, must parse to the same image and
// write the same text again: parse, write and parse is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "tools/doxcrunch/screen_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    doxcrunch::SourceError error;
    const std::optional<format::ScreenImage> image = doxcrunch::parse_source(source, "fuzz", error);
    if (!image) {
        fuzz::check(error.line >= 1 && error.column >= 1);
        return 0;
    }
    const std::string written = doxcrunch::write_source(*image);
    const std::optional<format::ScreenImage> again =
        doxcrunch::parse_source(written, "fuzz", error);
    fuzz::check(again.has_value());
    fuzz::check(*again == *image);
    fuzz::check(doxcrunch::write_source(*again) == written);
    return 0;
}
