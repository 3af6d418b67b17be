// Feeds arbitrary bytes to doxpack as a screen (a crunched image or a
// screen source) and as a farewell line. A screen it takes is stored in a
// form it takes again unchanged, that fits the reader's room and that the
// program shows as it is; a farewell line it takes fits its room and one row.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/screens_area.h"
#include "fuzz/check.h"
#include "tools/doxpack/screens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const doxpack::ScreenRole role :
         {doxpack::ScreenRole::menu, doxpack::ScreenRole::closing}) {
        doxpack::ScreenReport report;
        const auto stored = doxpack::load_screen(bytes, "fuzz", role, report);
        fuzz::check(stored.has_value() == report.faults.empty());
        if (!stored) {
            continue;
        }
        fuzz::check(stored->size() <= format::kScreenImageCapacity);
        fuzz::check(!doxpack::crunched_fault(*stored));
        doxpack::ScreenReport again;
        const auto restored =
            doxpack::load_screen(std::string(stored->begin(), stored->end()), "fuzz", role, again);
        fuzz::check(restored.has_value() && *restored == *stored);
    }
    doxpack::ScreenReport report;
    const auto farewell = doxpack::load_farewell(bytes, "fuzz", report);
    fuzz::check(farewell.has_value() == report.faults.empty());
    if (farewell) {
        fuzz::check(farewell->size() < format::kFarewellCapacity);
        fuzz::check(farewell->find('\0') == std::string::npos);
    }
    return 0;
}
