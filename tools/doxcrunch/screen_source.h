#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/screen_image.h"

namespace doxcrunch {

// The format of a screen source, as it is written at the top of each source
// and shown by doxcrunch --help (each line begins with "# ").
extern const char* const kSourceFormat;

// Where a source is wrong: file, 1-based line and column (columns count
// characters, not bytes), and what is wrong.
struct SourceError {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;

    // FILE:LINE:COLUMN: message
    std::string text() const;
};

// The source line of each of the 25 rows of the characters section.
using RowLines = std::array<int, format::kRows>;

// As doxpack reports a text's faults: the first 50, then how many more.
constexpr std::size_t kMaxReportedFaults = 50;

// Every fault of a source, in the order found: each faulty line of the
// grids (its first fault) and of the legend, and what a section lacks.
struct SourceFaults {
    std::vector<SourceError> errors;
    std::size_t unreported = 0;

    // One line each, and "FILE: N more faults" after the 50th.
    std::vector<std::string> lines() const;
};

// The image that a screen source describes, or nothing when the source is
// wrong; `faults` then tells every fault found. A short row is padded with
// spaces; a cell with no colour symbol (past the end of a short colours row,
// or in a source without colours) is light grey on black. `row_lines`, when
// given, learns where each row of characters was written. The characters
// are taken into code page `code_page`.
std::optional<format::ScreenImage> parse_source(std::string_view source, const std::string& file,
                                                SourceFaults& faults, RowLines* row_lines = nullptr,
                                                int code_page = 437);

// The same, telling only the first fault.
std::optional<format::ScreenImage> parse_source(std::string_view source, const std::string& file,
                                                SourceError& error, RowLines* row_lines = nullptr,
                                                int code_page = 437);

// A character as the messages about screens name it: the glyph in quotes,
// then its code point ("'#' (U+0023)"); a control character, direction mark
// or separator by its code point and name instead ("control character
// U+001B ESCAPE"), never as itself.
std::string describe(char32_t code_point);

// A screen source for `image` that parse_source reads back to the same image.
// Colours on black get the hex digit of their foreground as symbol.
// Its characters are bytes of code page `code_page`.
std::string write_source(const format::ScreenImage& image, int code_page = 437);

}  // namespace doxcrunch
