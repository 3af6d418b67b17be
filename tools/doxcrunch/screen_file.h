#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/screen_image.h"
#include "tools/doxcrunch/screen_source.h"

namespace doxcrunch {

// The kinds of file a screen is drawn in.
enum class ScreenKind { kSource, kCrunched, kAnsi, kBinary, kXBin };

// A screen file as read: its image, or its faults, one line each, named by
// the file ("FILE:LINE:COLUMN: ..." for a source, "FILE: row R, column C:
// ..." for the others).
struct ScreenFile {
    std::optional<format::ScreenImage> image;
    ScreenKind kind = ScreenKind::kSource;
    // A source's line of each row, for messages about a row's cells.
    std::optional<RowLines> row_lines;
    std::vector<std::string> faults;
};

// What the one-line refusal of a file of no accepted kind says.
extern const char* const kNotAScreen;

// The screen in `bytes`, named `file` in the messages, for a reader that
// shows code page `code_page`. The kind is told by the bytes: ANSI art (the
// XBin mark, a SAUCE record, escape sequences, or the name .ans, .asc and
// .bin for binary text), a screen source (text with a characters: section
// or rows between bars), or a crunched image (bytes with codes below 32).
ScreenFile read_screen_file(std::string_view bytes, const std::string& file, int code_page);

// The first fault of a crunched image the program could not show as it is:
// a run code cut short by the end, or a cell written past the screen.
std::optional<std::string> crunched_fault(std::span<const std::uint8_t> bytes);

}  // namespace doxcrunch
