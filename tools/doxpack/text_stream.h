#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/intake.h"
#include "tools/doxpack/packer.h"

// A text packed without holding it: read in pieces and converted as it
// comes, twice. The first pass finds every fault and counts the lines and
// their bytes, which the document's header and line index need before its
// first line is written, and keeps the lines only of a text short enough
// for a document block; the second converts the text again and hands the
// extended document to a writer a piece at a time. Nothing is written
// before the first pass has found the text whole.
namespace doxpack {

// How much of a text is read at a time.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// The converted lines of a text up to this size are kept from the first
// pass for the second, which then only writes them: converting costs more
// than holding them, up to here.
constexpr std::size_t kHeldTextBytes = std::size_t{64} << 20;

// A text file read a piece at a time, from its start as often as asked.
// A regular file is read again from the disk; anything else (a pipe, a
// device) is read once, whole, and given again from memory.
class TextSource {
  public:
    TextSource() = default;
    TextSource(TextSource&& other) noexcept;
    TextSource& operator=(TextSource&& other) noexcept;
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;
    ~TextSource();

    // Opens the text at `path`; false, with `error` as files::read_limited
    // words it, when it cannot be read or is longer than `limit` (said as
    // `too_big`).
    bool open(const std::string& path, std::size_t limit, std::string_view too_big,
              std::string& error);

    // Hands the text to `piece` from its start, kPieceBytes at a time, until
    // it ends or `piece` gives false; false, with `error`, when reading
    // fails or the text has grown past the limit.
    bool read(const std::function<bool(std::string_view)>& piece, std::string& error);

    // The text's size in bytes as it is now.
    std::size_t size() const;

  private:
    std::string path_;
    std::size_t limit_ = 0;
    std::string too_big_;
    int descriptor_ = -1;  // a regular file
    std::string held_;     // anything else, as read
};

// The characters of the text counted for choosing its code page, a pass of
// its own before the first: the text is counted in whole lines, since a
// count takes a letter and the accents after it together. False, with
// `error`, when reading fails.
bool count_text_characters(TextSource& source, text::CharacterCounts& counts, std::string& error);

// What the first pass found in a text.
struct TextScan {
    // The faults and changes; the lines themselves are not kept here.
    text::ParsedText parsed;
    std::size_t line_count = 0;
    std::size_t text_bytes = 0;  // the lines with their NULs
    // The lines, when a document block of them fits in kReaderLimit and
    // kBlockLimit both; else nothing.
    std::optional<std::vector<std::string>> block_lines;
    // The first line holding a letter or a digit, which names a page.
    std::optional<std::string> title_line;
    // The lines with their NULs and where each starts, when they take no
    // more than the bytes scan_text may hold; else empty, and converted
    // again.
    bool held = false;
    std::string held_text;
    std::vector<std::uint32_t> held_starts;
};

// Converts the text and checks that its document fits in `limit` (the
// first line that does not is a fault after the text's own); the lines are
// held when they take no more than `held_bytes`. The faults
// are in `parsed` as parse_text gives them; false when reading fails.
bool scan_text(TextSource& source, const text::IntakeOptions& options, const BlockLimit& limit,
               TextScan& scan, std::string& error, std::size_t held_bytes = kHeldTextBytes);

// A writer of the document's bytes, in order: false when it fails (it has
// said why).
using DocumentSink = std::function<bool(std::string_view bytes)>;

// Converts the text again (or takes the lines `scan` holds) and hands its
// extended document to `sink`:
// header, the lines with their NULs, zero bytes up to the index, the index.
// False, with `error` (empty when `sink` failed), when reading fails or the
// text no longer gives what `scan` counted: it changed on the disk between
// the passes.
bool write_extended(TextSource& source, const text::IntakeOptions& options, const TextScan& scan,
                    const DocumentSink& sink, std::string& error);

}  // namespace doxpack
