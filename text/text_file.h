#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/intake.h"

namespace text {

// The largest text file the reader takes. Reading stops there, so that a
// device or a huge file cannot take all memory.
constexpr std::size_t kMaxTextFileBytes = std::size_t{256} << 20;

// How many of the changes the summary after a run names by place.
constexpr std::size_t kSummaryPlaces = 3;

// The code page is chosen from this much of the text, its start.
constexpr std::size_t kCodePageSample = std::size_t{64} << 10;

// How a text file is to be read: its encoding (an iconv name; empty to
// tell it from the bytes) and the code page to show it in (0 to choose).
struct ReadOptions {
    std::string encoding;
    int code_page = 0;
};

// A text file made into document lines the way a reader of any text must
// take it: whatever it holds is shown.
struct TextFile {
    std::string name;  // as messages name it
    // utf8 for a text converted to UTF-8 first; cp437 for bytes taken as
    // they are, as code page `code_page`'s.
    Encoding encoding = Encoding::utf8;
    // The encoding the file was read in, as iconv names it ("UTF-8",
    // "IBM437", "ISO-8859-1", "KOI8-R"), and whether it was told, not guessed.
    std::string encoding_name = "UTF-8";
    bool encoding_given = false;
    int code_page = 437;
    ParsedText parsed;
};

// Whether iconv can read text in `encoding`.
bool known_encoding(const std::string& encoding);

// The lines of a text file's bytes: folded, wrapped, and what still cannot
// be shown as "?". A leading byte order mark is dropped; a carriage return
// alone ends a line as well as LF and CR LF do. No line limit but the 32-bit
// offsets. The encoding, unless given: UTF-8 when the bytes are valid UTF-8;
// code page 437 when they look like a PC text, as DOS-era .nfo and .diz
// files are (at least 1% of the bytes are box drawing and blocks, 0xB0-0xDF,
// and either three alike stand in a row or they are at least half of the
// bytes above 127 in a text that is not KOI8); else what libuchardet takes
// them for
// (Windows-1251, ISO 8859-1, KOI8-R, a DOS code page ...), converted through
// iconv; code page 437 when it cannot tell. The code page, unless given, is
// the one that holds the most of the characters of the first 64 KiB, as
// doxpack --codepage auto chooses.
TextFile convert_text_file(std::string name, std::string_view bytes,
                           const ReadOptions& options = {});

// The two steps of convert_text_file, for a text read a part at a time:
// how its lines are to be taken in, chosen (as convert_text_file says) from
// `sample`, the text's start after any byte order mark, with `parsed` left
// empty; and the lines of `bytes`, whole lines of the text, converted so.
TextFile choose_reading(std::string name, std::string_view sample, const ReadOptions& read = {});
ParsedText convert_lines(std::string_view bytes, const TextFile& reading);
// The bytes in UTF-8 as `reading` reads them (as they are for UTF-8 and
// for code page 437 taken as it is).
std::string utf8_text(std::string_view bytes, const TextFile& reading);

// Why the bytes are no text to show, or nothing: a NUL byte marks a binary
// file (no text editor writes one).
std::optional<std::string> refuse_text(std::string_view bytes);

// The text file at `path` ("-" for standard input, read to its end), read
// and converted; nothing when it cannot be read, is longer than
// kMaxTextFileBytes or is binary, with `error` saying so in one line.
std::optional<TextFile> read_text_file(const std::string& path, std::string& error,
                                       const ReadOptions& options = {});

// What the conversion changed, for standard error once the reader has
// ended: a line of counts, then where the first few changes are, as
// FILE:LINE:COLUMN: what; empty when nothing changed.
std::string change_summary(const TextFile& file);

}  // namespace text
