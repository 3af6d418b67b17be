// Feeds arbitrary bytes to what doxpack --web reads out of a bundle's
// WebAssembly module and to the rewrite that puts a document into it. The
// reader must never read out of bounds; whatever it takes, the rewrite must
// turn into a module it takes again, whose initial memory is the old one
// with block 1 of the area replaced and nothing else changed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/document_area.h"
#include "format/document_block.h"
#include "fuzz/check.h"
#include "tools/doxpack/packer.h"
#include "tools/doxpack/web.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> module(data, size);
    std::string error;
    const auto read = doxpack::web::read_module(module, error);
    if (!read) {
        fuzz::check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    const std::vector<std::uint8_t> memory = doxpack::web::initial_memory(module, *read);
    format::locate_area(memory, error);

    // Block 1 anywhere in the memory the module gives, or just past it.
    static const std::vector<std::uint8_t> block = format::build_block(
        {"A line of the new document", "", "and the last"}, format::kAreaBlockBytes);
    const auto area = static_cast<std::uint32_t>((size * 7919) % (memory.size() + 1));
    const auto rewritten = doxpack::web::replace_block(module, *read, area, block, error);
    fuzz::check(rewritten.has_value());
    const auto again = doxpack::web::read_module(*rewritten, error);
    fuzz::check(again.has_value());

    std::vector<std::uint8_t> expected = memory;
    expected.resize(std::max(expected.size(), std::size_t{area} + block.size()), 0);
    std::copy(block.begin(), block.end(), expected.begin() + area);
    std::vector<std::uint8_t> got = doxpack::web::initial_memory(*rewritten, *again);
    fuzz::check(got.size() <= expected.size());
    got.resize(expected.size(), 0);
    fuzz::check(got == expected);
    return 0;
}
