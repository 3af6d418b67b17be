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

// A text file made into document lines the way a reader of any text must
// take it: whatever it holds is shown.
struct TextFile {
    std::string name;  // as messages name it
    Encoding encoding = Encoding::utf8;
    ParsedText parsed;
};

// The lines of a text file's bytes: folded, wrapped, and what still cannot
// be shown as "?". UTF-8 unless the bytes are not valid UTF-8, when they are
// taken as code page 437 (as DOS-era .nfo and .diz files are); a leading
// byte order mark is dropped either way; a carriage return alone ends a line
// as well as LF and CR LF do. No line limit but the 32-bit offsets.
TextFile convert_text_file(std::string name, std::string_view bytes);

// How a text file's lines are taken in once its encoding is known: folded,
// wrapped, what cannot be shown as "?", a carriage return alone a line end.
IntakeOptions file_intake_options(Encoding encoding);

// Why the bytes are no text to show, or nothing: a NUL byte marks a binary
// file (no text editor writes one).
std::optional<std::string> refuse_text(std::string_view bytes);

// The text file at `path` ("-" for standard input, read to its end), read
// and converted; nothing when it cannot be read, is longer than
// kMaxTextFileBytes or is binary, with `error` saying so in one line.
std::optional<TextFile> read_text_file(const std::string& path, std::string& error);

// What the conversion changed, for standard error once the reader has
// ended: a line of counts, then where the first few changes are, as
// FILE:LINE:COLUMN: what; empty when nothing changed.
std::string change_summary(const TextFile& file);

}  // namespace text
