// Feeds arbitrary bytes to the extended document check, and what it takes
// to the viewer as the program would show it: every line looked up, its
// length found where the next line begins, its text drawn and searched on
// its own, and the whole text searched in one run as search mode does,
// each match mapped back to its line; and, when it records wrapped rows,
// every wrapped line joined again and searched as search mode does, each
// mark on a row and column of the page. The check must take only documents
// the viewer reads safely: the sanitizers see every read, and each line is
// at most 80 characters with no control byte, its length the bytes to its
// NUL.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "format/extended_document.h"
#include "format/line_check.h"
#include "fuzz/check.h"
#include "viewer/document.h"
#include "viewer/text_search.h"
#include "viewer/wrapped_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program reads the document in place at a 16-byte boundary; the
    // fuzzer's buffer is only as aligned as malloc makes it, and exactly
    // as long as the input, so that any read past it is seen.
    const std::vector<std::uint8_t> copy(data, data + size);
    const std::span<const std::uint8_t> document(copy);
    if (format::check_extended(document)) {
        return 0;
    }
    const viewer::Document shown = viewer::document_extended(document.data());
    fuzz::check(static_cast<std::size_t>(shown.line_count) ==
                format::extended_line_count(document.data()));
    // A pattern to look for: the first bytes of the last line, as the
    // dialog makes it (capitals when letters fold).
    std::string pattern = "E";
    if (shown.line_count > 0) {
        const char* last = shown.line(shown.last_line);
        pattern.assign(last, std::min<std::size_t>(std::strlen(last), 3));
        for (char& letter : pattern) {
            letter = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter;
        }
    }
    for (viewer::LineNumber line = 0; line < shown.line_count; ++line) {
        const char* text = shown.line(line);
        const std::size_t length = shown.line_length(line);
        fuzz::check(length <= format::kMaxLineCharacters);
        fuzz::check(std::strlen(text) == length);
        for (std::size_t at = 0; at < length; ++at) {
            const auto code = static_cast<std::uint8_t>(text[at]);
            fuzz::check(code >= 32 && code != 127);
        }
        const char* end = text + length;
        for (const char* found = viewer::find_pattern(text, end, pattern, true); found != end;
             found = viewer::find_pattern(found + pattern.size(), end, pattern, true)) {
            fuzz::check(found >= text && found + pattern.size() <= end);
        }
    }
    if (shown.line_count > 0 && !pattern.empty()) {
        const char* end = shown.text + shown.text_size;
        for (const char* found = viewer::find_pattern(shown.line(0), end, pattern, true);
             found != end;
             found = viewer::find_pattern(found + pattern.size(), end, pattern, true)) {
            const auto offset = static_cast<std::uint32_t>(found - shown.text);
            const std::uint32_t* starts_end = shown.line_starts + shown.line_count;
            const std::uint32_t* after = std::upper_bound(shown.line_starts, starts_end, offset);
            fuzz::check(after != shown.line_starts);
            const auto line = static_cast<viewer::LineNumber>(after - shown.line_starts) - 1;
            fuzz::check(offset + pattern.size() <=
                        shown.line_starts[line] + shown.line_length(line));
        }
    }
    // The record of wrapped rows: rows after the first, in order, each
    // within the lines; the wrapped lines joined from them stay in the rows
    // and columns the page shows.
    const auto continuations = format::extended_continuations(document.data());
    fuzz::check(continuations.data() == shown.continuations &&
                continuations.size() == shown.continuation_count);
    for (std::size_t i = 0; i < continuations.size(); ++i) {
        fuzz::check(continuations[i].row >= 1 &&
                    continuations[i].row < static_cast<std::uint32_t>(shown.line_count));
        fuzz::check(i == 0 || continuations[i].row > continuations[i - 1].row);
    }
    if (shown.continuation_count > 0 && !pattern.empty()) {
        const viewer::LineNumber first =
            viewer::first_wrapped_match_row(shown, 0, shown.line_count, pattern, true);
        fuzz::check(first >= 0 && first <= shown.line_count);
        viewer::wrapped_match_runs(
            shown, 0, shown.last_line, pattern, true,
            [&](viewer::LineNumber row, int column, int cells) {
                fuzz::check(row >= 0 && row < shown.line_count);
                fuzz::check(column >= 1 && cells >= 1);
                fuzz::check(static_cast<std::size_t>(column + cells - 1) <= shown.line_length(row));
            });
    }
    return 0;
}
