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
#include "format/extended_document.h"

namespace doxpack {

// Limits of a document line and of the block that holds the lines.
constexpr int kMaxColumns = 80;
constexpr int kTabStop = 8;
// The lines of any document, and of a document block, whose line count is
// read as a signed 16-bit number.
constexpr std::size_t kMaxLines = format::kMaxLines;
constexpr std::size_t kMaxBlockLines = 32767;

enum class Encoding { utf8, cp437 };

// What becomes of typographic punctuation that code page 437 lacks but that
// word processors type for you (dashes, curly quotes, the ellipsis, the
// bullet, thin spaces): refused like any other missing character, or
// replaced by the plain ASCII people would have typed.
enum class Punctuation { refuse, ascii };

// A fault in the source text; line and column count from 1, the column
// being the screen column the offending character would take.
struct TextError {
    int line = 0;
    int column = 0;
    std::string message;
};

// The faults kept in full; the rest are only counted.
constexpr std::size_t kMaxReportedFaults = 50;

struct ParsedText {
    std::vector<std::string> lines;  // code page 437 bytes, no NULs
    // The first fault of each bad line, in order, up to kMaxReportedFaults.
    std::vector<TextError> errors;
    std::size_t unreported_errors = 0;  // faults found after those

    bool ok() const { return errors.empty(); }
};

// Splits a source text into document lines: LF or CRLF ends a line (a final
// line end adds no empty line), tabs expand to 8-column stops, UTF-8 is
// converted to code page 437 (or the bytes are taken as code page 437).
// Rejects control characters, NULs, invalid UTF-8, characters code page 437
// has no glyph for, lines over 80 columns and more lines than `max_lines`.
// Every bad line is reported; the lines of a text with faults are not to be
// used.
ParsedText parse_text(std::string_view bytes, Encoding encoding,
                      Punctuation punctuation = Punctuation::refuse,
                      std::size_t max_lines = kMaxLines);

// What a block of `limit` bytes is, in the words of the one who packs it:
// the phrase ends "holds at most N" and may explain N.
struct BlockLimit {
    std::size_t bytes = 0;
    std::string_view holder;  // "a reader", "a document block"
    std::string_view gloss;   // "" or " (about 590 lines like the built-in one)"
};
// What a reader built from the program holds, and what 16-bit offsets reach.
constexpr BlockLimit kReaderLimit{format::kAreaBlockBytes, "a reader",
                                  " (about 590 lines like the built-in one)"};
constexpr BlockLimit kBlockLimit{format::kAddressableBytes, "a document block", ""};
// What a reader holds as an extended document; the limit is taken in the
// stock block's count, whose header is 26 bytes shorter and which has no
// padding before the index, so that the extended document itself stays
// within format::kMaxDocumentBytes.
constexpr BlockLimit kExtendedLimit{
    format::kMaxDocumentBytes - (format::kExtendedHeaderBytes - format::kHeaderBytes + 3),
    "a reader", ""};

// The first line whose text and index entry no longer fit in the limit, or
// nothing when the whole block fits.
std::optional<TextError> check_fits(const std::vector<std::string>& lines, const BlockLimit& limit);

// "FILE:LINE:COLUMN: message", the form compilers use, so editors can jump.
std::string format_error(std::string_view file, const TextError& error);

// A C++ source defining app::g_document_area with `block` in block 1.
std::string area_source(std::span<const std::uint8_t> block);

// The lines of a document block, read the way the viewer reads them (16-bit
// offsets, entry i at (index offset + 4 i) mod 65,536), held to the limits
// the packer keeps: the line index inside `block`, every line starting in
// the text, ending in a NUL before the index, at most 80 characters and no
// control character. `block` holds the bytes the block may take; anything
// that breaks a limit is an error and no line is returned.
struct ReadBlock {
    std::vector<std::string> lines;
    std::optional<std::string> error;
};
ReadBlock read_block(std::span<const std::uint8_t> block);

// The lines of an extended document (format/extended_document.h) in
// `document`, held to the same limits: the mark, the document bytes inside
// `document`, the index inside them and aligned, every line starting in the
// text, ending in a NUL before the index, at most 80 characters and no
// control character.
ReadBlock read_extended(std::span<const std::uint8_t> document);

// Document lines (code page 437) as UTF-8 text, each line ended by LF.
std::string lines_to_utf8(const std::vector<std::string>& lines);

}  // namespace doxpack
