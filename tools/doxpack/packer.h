#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/document_area.h"
#include "format/document_block.h"

namespace doxpack {

// Limits of a document line and of the block that holds the lines.
constexpr int kMaxColumns = 80;
constexpr int kTabStop = 8;
// The line count is read as a signed 16-bit number.
constexpr std::size_t kMaxLines = 32767;

enum class Encoding { utf8, cp437 };

// A fault in the source text; line and column count from 1, the column
// being the screen column the offending character would take.
struct TextError {
    int line = 0;
    int column = 0;
    std::string message;
};

struct ParsedText {
    std::vector<std::string> lines;  // code page 437 bytes, no NULs
    std::optional<TextError> error;  // the first fault; lines stop before it
};

// Splits a source text into document lines: LF or CRLF ends a line (a final
// line end adds no empty line), tabs expand to 8-column stops, UTF-8 is
// converted to code page 437 (or the bytes are taken as code page 437).
// Rejects control characters, NULs, invalid UTF-8, characters code page 437
// has no glyph for, lines over 80 columns and more lines than 32,767.
ParsedText parse_text(std::string_view bytes, Encoding encoding);

// The first line whose text and index entry no longer fit in `limit` bytes
// of block, or nothing when the whole block fits.
std::optional<TextError> check_fits(const std::vector<std::string>& lines, std::size_t limit,
                                    std::string_view limit_name);

// "FILE:LINE:COLUMN: message", the form compilers use, so editors can jump.
std::string format_error(std::string_view file, const TextError& error);

// The whole reserved document area around `block` (at most 30,000 bytes).
std::vector<std::uint8_t> build_area(std::span<const std::uint8_t> block);

// A C++ source defining app::g_document_area with `block` in block 1.
std::string area_source(std::span<const std::uint8_t> block);

// Offsets of every reserved document area in `image`, found by blocks 2 to
// 7 (digit then zeros, 30,000 bytes apart) followed by the STOP block.
std::vector<std::size_t> find_areas(std::span<const std::uint8_t> image);

// The offset of the one reserved document area in an executable's bytes; when
// there is none, or more than one, nothing, and `error` says which.
std::optional<std::size_t> locate_area(std::span<const std::uint8_t> image, std::string& error);

// The lines of a document block, read the way the viewer reads them: 16-bit
// offsets, entry i at (index offset + 4 i) mod 65,536. `block` holds the
// bytes that are there to read; a line running past them is an error.
struct ReadBlock {
    std::vector<std::string> lines;
    std::optional<std::string> error;
};
ReadBlock read_block(std::span<const std::uint8_t> block);

// Document lines (code page 437) as UTF-8 text, each line ended by LF.
std::string lines_to_utf8(const std::vector<std::string>& lines);

}  // namespace doxpack
