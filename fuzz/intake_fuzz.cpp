// Feeds arbitrary bytes to the text intake as any text a reader is given
// may be taken in (doxpack's options and doxview FILE's: every refused
// character shown as ?, carriage returns alone ending lines), and checks
// the lines it gives: at most 80 columns, no control byte and no NUL in
// any, each where the line table says and ended by its NUL, and no more
// faults kept than are reported. The same bytes fed to the converter in
// pieces (of 1 to 10 bytes, by the first byte's top bits) give the same
// lines, faults, changes and counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    const std::size_t piece = 1 + static_cast<std::size_t>(data[0] >> 6) * 3;
    text::TextConverter converter(options);
    std::string text;
    std::vector<std::uint32_t> starts;
    const auto take = [&] {
        for (const std::uint32_t start : converter.parsed().starts) {
            starts.push_back(static_cast<std::uint32_t>(text.size() + start));
        }
        text += converter.parsed().text;
        converter.drop_rows();
    };
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const bool more = converter.feed(bytes.substr(at, piece));
        take();
        if (!more) {
            break;
        }
    }
    converter.finish();
    take();
    const text::ParsedText& pieces = converter.parsed();
    fuzz::check(text == parsed.text && starts == parsed.starts);
    const auto same = [](const std::vector<text::TextError>& one,
                         const std::vector<text::TextError>& other) {
        return std::equal(one.begin(), one.end(), other.begin(), other.end(),
                          [](const text::TextError& a, const text::TextError& b) {
                              return a.line == b.line && a.column == b.column &&
                                     a.message == b.message;
                          });
    };
    fuzz::check(same(pieces.errors, parsed.errors) && same(pieces.changes, parsed.changes));
    fuzz::check(pieces.unreported_errors == parsed.unreported_errors &&
                pieces.replaced_characters == parsed.replaced_characters &&
                pieces.unknown_characters == parsed.unknown_characters &&
                pieces.wrapped_lines == parsed.wrapped_lines);
    fuzz::check(converter.line_count() == parsed.line_count() &&
                converter.text_bytes() == parsed.text.size());
    return 0;
}
