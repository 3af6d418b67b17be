#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/screen_image.h"

// The files of ANSI-art editors, read into a screen image and written from
// one: .ANS (text with ANSI escape sequences), .BIN (character and
// attribute pairs) and .XB (XBin), each perhaps with a SAUCE record at its
// end. docs/ansi-art.md gives the subset read, byte by byte.
namespace format {

// The code page the PC reader shows unless told otherwise; the one a SAUCE
// font without a code page number means.
constexpr int kCodePage437 = 437;

// The SAUCE record: the last 128 bytes of a file, after a byte 26 and an
// optional comment block. Little endian, offsets from the record's start:
//
//   0    5   "SAUCE"                 82   8   date, CCYYMMDD
//   5    2   version, "00"           90   4   size of the art's bytes
//   7    35  title                   94   1   data type (1 character,
//   42   20  author                           5 binary text, 6 XBin)
//   62   20  group                   95   1   file type (1 ANSI; for binary
//   96   2   TInfo1 (width)                   text, the width / 2)
//   98   2   TInfo2 (lines)          104  1   comment lines
//   100  2   TInfo3                  105  1   flags (bit 0: iCE colours,
//   102  2   TInfo4                           bits 1-2 letter spacing)
//   106  22  TInfoS, the font name (NUL-padded)
//
// Text fields are padded with spaces. A comment block of n lines is
// "COMNT" and n times 64 bytes, just before the record.
constexpr std::size_t kSauceBytes = 128;
constexpr std::size_t kCommentLineBytes = 64;

namespace sauce_type {
constexpr std::uint8_t kCharacter = 1;
constexpr std::uint8_t kBinaryText = 5;
constexpr std::uint8_t kXBin = 6;
constexpr std::uint8_t kAsciiFile = 0;
constexpr std::uint8_t kAnsiFile = 1;
constexpr std::uint8_t kAnsimationFile = 2;
}  // namespace sauce_type

constexpr std::uint8_t kSauceIceColours = 0x01;
// Letter spacing 01: the 8-pixel-wide font.
constexpr std::uint8_t kSauceEightPixelFont = 0x02;

struct Sauce {
    std::string title;
    std::string author;
    std::string group;
    std::string date;
    std::uint32_t file_size = 0;
    std::uint8_t data_type = 0;
    std::uint8_t file_type = 0;
    std::uint16_t width = 0;  // TInfo1
    std::uint16_t lines = 0;  // TInfo2
    std::uint8_t flags = 0;
    std::string font;
    std::vector<std::string> comments;
    // Where the bytes before the comment block (or the record) end.
    std::size_t data_end = 0;

    bool ice_colours() const { return (flags & kSauceIceColours) != 0; }
};

// The SAUCE record at the end of `bytes`, or nothing when there is none.
std::optional<Sauce> read_sauce(std::span<const std::uint8_t> bytes);

// The 128 bytes of `sauce`, and before them the byte 26 that ends the art
// (no comment block).
std::vector<std::uint8_t> sauce_bytes(const Sauce& sauce);

// The code page a SAUCE font name means: the number after "IBM VGA",
// "IBM EGA" and their kin ("IBM VGA 866"), 437 for such a name without
// one, nothing for an empty name; -1 for a font of another machine
// ("Amiga Topaz 1").
std::optional<int> sauce_font_code_page(std::string_view font);

enum class ArtKind { kNone, kAnsi, kBinary, kXBin };

// The kind of art `bytes` hold, told by the bytes first: the XBin mark, the
// data type of a SAUCE record, then the name's ending .ans or .asc (any
// case), an escape sequence of the kind ANSI art uses in bytes that open
// as text does (a crunched image opens with a code below 32), and last the name
// .bin for whole rows of 160 bytes. kNone for anything else (a screen
// source, a crunched image, a picture).
ArtKind art_kind(std::span<const std::uint8_t> bytes, std::string_view name);

// Where and why art cannot be a screen. Row and column count from 1 and are
// 0 when the fault is in no cell (a header, a SAUCE font); `byte` is the
// offset of the byte that showed it.
struct ArtFault {
    int row = 0;
    int column = 0;
    std::size_t byte = 0;
    std::string message;

    // "row R, column C: message", or the message alone.
    std::string text() const;
};

struct DecodedArt {
    std::optional<ScreenImage> image;
    ArtFault fault;
};

// The screen that `bytes` of kind `kind` draw, for a reader that shows
// code page `code_page`. Cells the art leaves out before a written cell of
// the same row are spaces in light grey on black (written), those after the
// last written cell of a row stay unwritten. The art is refused when it
// writes past row 25 or column 80, uses what the reader cannot show (a
// bright background, 24-bit colours, its own font or palette), names
// another code page in its SAUCE font, or holds an escape sequence outside
// the subset read.
DecodedArt decode_art(std::span<const std::uint8_t> bytes, ArtKind kind, int code_page);

// An .ANS file that decode_art reads back to `image`, with a SAUCE record
// of `title` (cut to 35 characters) for an 80 x 25 screen in the font of
// `code_page`; nothing, with the fault, when a cell holds a character that
// an ANSI file cannot carry (10, 13, 26 and 27 are its line ends, end mark
// and escape).
struct EncodedArt {
    std::vector<std::uint8_t> bytes;
    ArtFault fault;
};
EncodedArt encode_ansi(const ScreenImage& image, std::string_view title, int code_page);

}  // namespace format
