// Feeds arbitrary bytes to the text intake, as UTF-8 and as code page 437,
// with and without plain-ASCII punctuation, folding and wrapping, and checks
// what must hold: never more than the reported faults it keeps, lines of at
// most 80 columns, and a text it takes comes back line for line through a
// block, and again through the UTF-8 that --extract writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "tools/doxpack/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the encoding and how the text is taken in.
    text::IntakeOptions options;
    options.encoding = (data[0] & 1) != 0 ? text::Encoding::cp437 : text::Encoding::utf8;
    options.ascii_punctuation = (data[0] & 2) != 0;
    options.fold = (data[0] & 4) != 0;
    options.wrap = (data[0] & 8) != 0;
    options.show_refused = (data[0] & 16) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const text::ParsedText parsed = text::parse_text(bytes, options);
    fuzz::check(parsed.errors.size() <= text::kMaxReportedFaults);
    fuzz::check(parsed.unreported_errors == 0 || parsed.errors.size() == text::kMaxReportedFaults);
    // Taking whatever a text holds and wrapping it leaves nothing to refuse
    // but too many lines.
    fuzz::check(!(options.show_refused && options.wrap) || parsed.errors.size() <= 1);
    for (const text::TextError& error : parsed.errors) {
        fuzz::check(error.line >= 1 && error.column >= 1);
    }
    const std::vector<std::string> lines = parsed.line_list();
    for (const std::string& line : lines) {
        if (parsed.ok()) {
            fuzz::check(line.size() <= 80);
        }
        fuzz::check(line.find('\0') == std::string::npos);
    }
    if (!parsed.ok() || doxpack::check_fits(lines, doxpack::kBlockLimit)) {
        return 0;
    }
    const auto block = format::build_block(lines);
    const format::DocumentLines read = format::read_block(block);
    fuzz::check(!read.error);
    fuzz::check(read.lines == lines);
    const text::ParsedText again = text::parse_text(text::lines_to_utf8(read.lines));
    fuzz::check(again.ok());
    fuzz::check(again.line_list() == lines);
    return 0;
}
