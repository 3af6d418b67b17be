// Feeds arbitrary bytes to what doxpack --web reads out of a page's
// index.html. Whatever it takes, every name it gives is a plain file of the
// page's own folder, each once, the module a .wasm among them, and a refusal
// is one line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "tools/doxpack/web.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view index(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto names = doxpack::web::page_names(index, error);
    if (!names) {
        fuzz::check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    fuzz::check(names->files.size() <= doxpack::web::kMaximumPageFiles);
    for (const std::string& name : names->files) {
        fuzz::check(!name.empty() && name.front() != '.' &&
                    name.find_first_of("/\\:\"'<>&?#% ") == std::string::npos);
        fuzz::check(std::count(names->files.begin(), names->files.end(), name) == 1);
    }
    fuzz::check(names->module.ends_with(".wasm"));
    fuzz::check(std::find(names->files.begin(), names->files.end(), names->module) !=
                names->files.end());
    return 0;
}
