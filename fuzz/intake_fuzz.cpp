// Feeds arbitrary bytes to the text intake as any text a reader is given
// may be taken in (doxpack's options and doxview FILE's: every refused
// character shown as ?, carriage returns alone ending lines), and checks
// the lines it gives: at most 80 columns, no control byte and no NUL in
// any, each where the line table says and ended by its NUL, and no more
// faults kept than are reported.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "text/intake.h"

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
    options.carriage_return_ends_line = (data[0] & 32) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const text::ParsedText parsed = text::parse_text(bytes, options);
    fuzz::check(parsed.errors.size() <= text::kMaxReportedFaults);
    fuzz::check(parsed.changes.size() <= text::kMaxReportedFaults);
    fuzz::check(parsed.unreported_errors == 0 || parsed.errors.size() == text::kMaxReportedFaults);
    // Every line in the table, faults or not: the table is one text.
    fuzz::check(parsed.starts.empty() || parsed.starts.front() == 0);
    std::size_t expected = 0;
    for (std::size_t line = 0; line < parsed.line_count(); ++line) {
        fuzz::check(parsed.starts[line] == expected);
        const std::string_view row = parsed.line(line);
        expected += row.size() + 1;
        fuzz::check(expected <= parsed.text.size() && parsed.text[expected - 1] == '\0');
        if (!parsed.ok()) {
            continue;  // lines with faults are not to be shown
        }
        fuzz::check(row.size() <= static_cast<std::size_t>(text::kMaxColumns));
        for (const char byte : row) {
            const auto code = static_cast<std::uint8_t>(byte);
            fuzz::check(code >= 32 && code != 127);
        }
    }
    fuzz::check(expected == parsed.text.size());
    // A text taken whatever it holds is always taken, unless it is too long.
    if (options.show_refused && options.wrap && options.carriage_return_ends_line) {
        fuzz::check(parsed.ok() || parsed.line_count() == options.max_lines);
    }
    return 0;
}
