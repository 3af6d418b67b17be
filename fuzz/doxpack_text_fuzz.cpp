// Feeds arbitrary bytes to doxpack's text reader, as UTF-8 and as code page
// 437, with and without plain-ASCII punctuation, and checks what must hold:
// never more than the reported faults it keeps, and a text it takes comes
// back line for line through a block, and again through the UTF-8 that
// --extract writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "tools/doxpack/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the encoding and what becomes of punctuation.
    const auto encoding = (data[0] & 1) != 0 ? doxpack::Encoding::cp437 : doxpack::Encoding::utf8;
    const auto punctuation =
        (data[0] & 2) != 0 ? doxpack::Punctuation::ascii : doxpack::Punctuation::refuse;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const doxpack::ParsedText parsed = doxpack::parse_text(text, encoding, punctuation);
    fuzz::check(parsed.errors.size() <= doxpack::kMaxReportedFaults);
    fuzz::check(parsed.unreported_errors == 0 ||
                parsed.errors.size() == doxpack::kMaxReportedFaults);
    for (const doxpack::TextError& error : parsed.errors) {
        fuzz::check(error.line >= 1 && error.column >= 1 && error.column <= 81);
    }
    if (!parsed.ok() || doxpack::check_fits(parsed.lines, doxpack::kBlockLimit)) {
        return 0;
    }
    const auto block = format::build_block(parsed.lines);
    const doxpack::ReadBlock read = doxpack::read_block(block);
    fuzz::check(!read.error);
    fuzz::check(read.lines == parsed.lines);
    const doxpack::ParsedText again =
        doxpack::parse_text(doxpack::lines_to_utf8(read.lines), doxpack::Encoding::utf8);
    fuzz::check(again.ok());
    fuzz::check(again.lines == parsed.lines);
    return 0;
}
