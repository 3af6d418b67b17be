#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/row_continuation.h"

#include "format/document_block.h"
#include "format/screen_image.h"

namespace text {

// Limits of a document line.
constexpr int kMaxColumns = format::kColumns;
constexpr int kTabStop = 8;
// A wrapped line goes on at its own indentation only when that leaves at
// least this many columns for the text; otherwise it goes on at column 1.
constexpr int kMinimumWrapWidth = 20;
// The line count of a document block is read as a signed 16-bit number.
constexpr std::size_t kMaxBlockLines = format::kMaxBlockLines;
// The faults (and the changes) kept in full; the rest are only counted.
constexpr std::size_t kMaxReportedFaults = 50;

// The most bytes the lines of a text take, their NULs counted.
constexpr std::size_t kMaxTextBytes = std::uint32_t{0xFFFFFFFF};

enum class Encoding { utf8, cp437 };

// How a source text becomes document lines.
struct IntakeOptions {
    Encoding encoding = Encoding::utf8;
    // The code page the lines are written in (437, 866, ...); with
    // Encoding::cp437 the bytes are taken as this code page's.
    int code_page = 437;
    // Typographic punctuation that the code page lacks becomes the plain
    // ASCII people would have typed ("—" is "-").
    bool ascii_punctuation = false;
    // Every character the code page lacks becomes its closest form ("ã" is
    // "a", "Ł" is "L"); implies ascii_punctuation.
    bool fold = false;
    // Lines over 80 columns go on over as many rows as they need.
    bool wrap = false;
    // A character that still cannot be shown becomes "?" and is counted as
    // a change, not a fault: the text is always taken.
    bool show_refused = false;
    // A character the code page cannot show, even folded, becomes "?" and is
    // counted; control characters and invalid UTF-8 are still faults.
    bool replace_missing = false;
    // A carriage return alone ends a line, as old Macintosh files have it.
    bool carriage_return_ends_line = false;
    std::size_t max_lines = kMaxBlockLines;
    // The lines with their NULs take no more bytes than this, so that
    // 32-bit offsets reach every line; tabs and wrapping can make a text
    // longer than its source.
    std::size_t max_bytes = kMaxTextBytes;
};

// A fault in the source text, or a change made to it; line and column count
// from 1 in the source, the column being the screen column the character
// would take on its line before wrapping.
struct TextError {
    int line = 0;
    int column = 0;
    std::string message;
};

struct ParsedText {
    // The document lines in the code page, each followed by a NUL (no line
    // holds one), and where each begins in `text`: the line table a
    // document can be shown from as it is.
    std::string text;
    std::vector<std::uint32_t> starts;
    // The rows that go on with a wrapped line, in order, with how they join
    // it: where the lines of the source lie among the rows.
    std::vector<format::RowContinuation> continuations;

    // Every fault, in order of line and column, up to kMaxReportedFaults.
    std::vector<TextError> errors;
    std::size_t unreported_errors = 0;  // faults found after those

    // What was changed so the text could be shown: characters written in
    // their plain forms, characters shown as "?", lines wrapped (the first
    // kMaxReportedFaults of them kept in `changes`).
    std::vector<TextError> changes;
    std::size_t replaced_characters = 0;
    std::size_t unknown_characters = 0;
    std::size_t wrapped_lines = 0;

    bool ok() const { return errors.empty(); }
    std::size_t line_count() const { return starts.size(); }
    std::string_view line(std::size_t index) const;
    std::vector<std::string> line_list() const;
};

// A source text converted as it comes, a piece at a time, the same way
// parse_text converts it whole: a text too long to hold twice is read and
// converted in pieces of any size, with only the line being read and the
// rows not yet taken held. A line that a piece leaves open waits for the
// next piece, or for finish().
//
//     TextConverter converter(options);
//     while (more) {
//         converter.feed(piece);            // false: the lines are full
//         use(converter.parsed().text, converter.parsed().starts);
//         converter.drop_rows();
//     }
//     converter.finish();                    // the last line, then use and drop
//
// parsed() holds the rows converted since they were last dropped (their
// starts count from the first of them) and every fault and change from the
// text's start; line_count() and text_bytes() count every row.
class TextConverter {
  public:
    explicit TextConverter(const IntakeOptions& options = {});
    ~TextConverter();
    TextConverter(TextConverter&& other) noexcept;
    TextConverter& operator=(TextConverter&& other) noexcept;
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // Converts the lines the bytes complete; false once the text has more
    // lines or bytes than the options allow (that fault is among the
    // errors), after which nothing more is converted.
    bool feed(std::string_view bytes);
    // The source has ended: its last line needs no line end.
    void finish();
    // Makes room for rows of about this many bytes at once.
    void reserve(std::size_t bytes);

    const ParsedText& parsed() const;
    // Forgets the rows in parsed().text and parsed().starts, keeping their
    // room for the next ones; the faults, changes and counts stay.
    void drop_rows();
    // Everything converted, taken out of the converter.
    ParsedText take();

    // Rows converted since the start, and the bytes they take with their
    // NULs, dropped or not.
    std::size_t line_count() const;
    std::size_t text_bytes() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Turns a source text into document lines: LF or CRLF ends a line (a final
// line end adds no empty line), a leading byte order mark is dropped, tabs
// expand to 8-column stops, UTF-8 is normalised to NFC and converted to the
// code page of the options (or the bytes are taken as that code page's).
// Rejects control characters, NULs, invalid UTF-8, characters the code page
// has no glyph for, lines over 80 columns and more lines than the options allow, each
// fault with its line and column; the lines of a text with faults are not
// to be used. A TextConverter fed the bytes in pieces gives the same.
ParsedText parse_text(std::string_view bytes, const IntakeOptions& options = {});

// "FILE:LINE:COLUMN: message", the form compilers use, so editors can jump.
std::string format_error(std::string_view file, const TextError& error);

// Document lines (code page `code_page`) as UTF-8 text, each line ended by
// LF.
std::string lines_to_utf8(const std::vector<std::string>& lines, int code_page = 437);

// How often each character beyond ASCII occurs in a UTF-8 text, after
// normalisation to NFC (what a code page would have to hold); invalid
// bytes are passed over, and so is the typographic punctuation that
// --ascii-punctuation writes as plain ASCII, which is no reason to choose
// a code page (775 holds curly quotes, but a Polish text belongs in 852).
using CharacterCounts = std::unordered_map<char32_t, std::size_t>;
void count_characters(std::string_view utf8, CharacterCounts& counts);

// The code page that holds the most of the characters counted; a tie goes
// to the first of format::kCodePages.
int choose_code_page(const CharacterCounts& counts);

// How many of the characters counted code page `page` holds.
std::size_t characters_held(const CharacterCounts& counts, int page);

}  // namespace text
