#include "format/ansi_art.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace format {

namespace {

constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kEndOfFile = 26;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kLeftBracket = '[';

// Light grey on black: the colours an ANSI screen starts in and returns to
// at SGR 0, and those of the cells that art skips over.
constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr std::uint8_t kBlinkBit = 0x80;

// SGR 30-37 and 40-47 count the colours black, red, green, yellow, blue,
// magenta, cyan, white; the PC's attribute counts black, blue, green,
// cyan, red, magenta, brown, light grey. The table maps one order to the
// other, both ways, since it only swaps 1 with 4 and 3 with 6.
constexpr std::array<std::uint8_t, 8> kAnsiColourToPc = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kSauceMark[] = "SAUCE";
constexpr char kCommentMark[] = "COMNT";
constexpr std::size_t kMarkBytes = 5;
constexpr char kXBinMark[] = "XBIN\x1A";
constexpr std::size_t kXBinHeaderBytes = 11;

namespace xbin_flag {
constexpr std::uint8_t kPalette = 0x01;
constexpr std::uint8_t kFont = 0x02;
constexpr std::uint8_t kCompressed = 0x04;
constexpr std::uint8_t kNonBlink = 0x08;
constexpr std::uint8_t kFiveHundredTwelveCharacters = 0x10;
}  // namespace xbin_flag

// An escape sequence's numbers are read up to this many bytes; a longer one
// is no sequence of an art editor.
constexpr std::size_t kLongestSequence = 32;
constexpr int kLargestNumber = 9999;

std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// A text field without the spaces and NULs that pad it.
std::string field(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, const char* mark,
                 std::size_t size) {
    return bytes.size() >= at + size && std::memcmp(bytes.data() + at, mark, size) == 0;
}

std::string lower_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool is_final_byte_read(std::uint8_t byte) {
    return std::strchr("ABCDHfJmsuhlKpt", byte) != nullptr && byte != 0;
}

// The bytes from `at` on are ESC [, parameters (digits, ; and a leading ?)
// and a final byte of the subset: a sequence an art editor writes.
bool escape_sequence_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 2 >= bytes.size() || bytes[at] != kEscape || bytes[at + 1] != kLeftBracket) {
        return false;
    }
    for (std::size_t next = at + 2; next < bytes.size() && next < at + kLongestSequence; ++next) {
        const std::uint8_t byte = bytes[next];
        if (std::isdigit(byte) != 0 || byte == ';' || (byte == '?' && next == at + 2)) {
            continue;
        }
        return is_final_byte_read(byte);
    }
    return false;
}

// The screen being drawn, and the first fault found drawing it.
class Canvas {
  public:
    // Writes one cell; false, with the fault kept, when the cell lies
    // outside the screen or its colours cannot be shown.
    bool put(int row, int column, std::uint8_t character, std::uint8_t attribute, bool ice,
             std::size_t byte) {
        if (row >= kRows) {
            return fail(row, column, byte, "the art goes on below row 25; a screen has 25 rows");
        }
        if (column >= kColumns) {
            return fail(row, column, byte, "the art is wider than 80 columns; a screen has 80");
        }
        if (ice && (attribute & kBlinkBit) != 0) {
            return fail(row, column, byte,
                        "a bright background (iCE colours), which the reader cannot show: its "
                        "screen shows attribute bit 7 as blinking");
        }
        image_.at(column + 1, row + 1) = Cell{true, character, attribute};
        return true;
    }

    void clear() { image_ = ScreenImage{}; }

    bool fail(int row, int column, std::size_t byte, std::string message) {
        if (fault_.message.empty()) {
            fault_ = ArtFault{row + 1, column + 1, byte, std::move(message)};
        }
        return false;
    }

    bool fail(std::size_t byte, std::string message) {
        if (fault_.message.empty()) {
            fault_ = ArtFault{0, 0, byte, std::move(message)};
        }
        return false;
    }

    // The screen, with the cells skipped before a written cell of their row
    // made written spaces: the crunched format cannot skip a cell.
    DecodedArt result() const {
        if (!fault_.message.empty()) {
            return {std::nullopt, fault_};
        }
        ScreenImage image = image_;
        for (int row = 1; row <= kRows; ++row) {
            int last = 0;
            for (int column = 1; column <= kColumns; ++column) {
                last = image.at(column, row).written ? column : last;
            }
            for (int column = 1; column < last; ++column) {
                Cell& cell = image.at(column, row);
                if (!cell.written) {
                    cell = Cell{true, ' ', kDefaultAttribute};
                }
            }
        }
        return {image, {}};
    }

  private:
    ScreenImage image_;
    ArtFault fault_;
};

// The drawing state of an ANSI file: the cursor, the colours of SGR and
// the cursor that ESC [ s saved.
struct AnsiState {
    int row = 0;
    int column = 0;
    int saved_row = 0;
    int saved_column = 0;
    std::uint8_t foreground = 7;  // PC colour 0-7
    std::uint8_t background = 0;
    bool bold = false;
    bool blink = false;
    bool inverse = false;

    // Bold makes the foreground bright, blink sets bit 7 (a bright
    // background in iCE colours); inverse swaps the two colours and keeps
    // the bright bit with the foreground.
    std::uint8_t attribute() const {
        std::uint8_t front = foreground;
        std::uint8_t back = background;
        if (inverse) {
            std::swap(front, back);
        }
        return static_cast<std::uint8_t>(front | (bold ? 8 : 0) | (back << 4) |
                                         (blink ? kBlinkBit : 0));
    }
};

// The numbers of a sequence's parameters; an empty one is 0 (or 1 where
// the sequence says so).
struct Parameters {
    std::vector<int> numbers;
    bool private_mode = false;

    int first_or(int fallback) const {
        return numbers.empty() || numbers[0] == 0 ? fallback : numbers[0];
    }
    int at_or(std::size_t index, int fallback) const {
        return index < numbers.size() && numbers[index] != 0 ? numbers[index] : fallback;
    }
};

Parameters read_parameters(std::span<const std::uint8_t> bytes, std::size_t first,
                           std::size_t end) {
    Parameters parameters;
    std::size_t at = first;
    if (at < end && bytes[at] == '?') {
        parameters.private_mode = true;
        ++at;
    }
    int number = 0;
    for (; at < end; ++at) {
        if (bytes[at] == ';') {
            parameters.numbers.push_back(number);
            number = 0;
        } else {
            number = std::min(kLargestNumber, number * 10 + (bytes[at] - '0'));
        }
    }
    if (end > first || !parameters.numbers.empty()) {
        parameters.numbers.push_back(number);
    }
    return parameters;
}

std::string sequence_text(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t end) {
    std::string text = "ESC";
    text.append(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                bytes.begin() + static_cast<std::ptrdiff_t>(end + 1));
    return text;
}

// SGR: the colours of what follows. False, with the fault in `canvas`, for
// a parameter outside the subset.
bool select_graphics(const Parameters& parameters, AnsiState& state, Canvas& canvas,
                     std::size_t byte) {
    const std::vector<int> numbers =
        parameters.numbers.empty() ? std::vector<int>{0} : parameters.numbers;
    for (const int number : numbers) {
        if (number == 0) {
            const AnsiState reset;
            state.foreground = reset.foreground;
            state.background = reset.background;
            state.bold = state.blink = state.inverse = false;
        } else if (number == 1) {
            state.bold = true;
        } else if (number == 5) {
            state.blink = true;
        } else if (number == 7) {
            state.inverse = true;
        } else if (number == 22) {
            state.bold = false;
        } else if (number == 25) {
            state.blink = false;
        } else if (number == 27) {
            state.inverse = false;
        } else if (number >= 30 && number <= 37) {
            state.foreground = kAnsiColourToPc[number - 30];
        } else if (number == 39) {
            state.foreground = 7;
        } else if (number >= 40 && number <= 47) {
            state.background = kAnsiColourToPc[number - 40];
        } else if (number == 49) {
            state.background = 0;
        } else {
            return canvas.fail(state.row, state.column, byte,
                               "SGR " + std::to_string(number) +
                                   " is not one of the colours read (0, 1, 5, 7, 22, 25, 27, "
                                   "30-37, 39, 40-47, 49)");
        }
    }
    return true;
}

void decode_ansi(std::span<const std::uint8_t> bytes, int width, bool ice, Canvas& canvas) {
    AnsiState state;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::uint8_t byte = bytes[at];
        if (byte == kEndOfFile) {
            return;
        }
        if (byte == kLineFeed) {
            ++state.row;
            state.column = 0;
            continue;
        }
        if (byte == kCarriageReturn) {
            state.column = 0;
            continue;
        }
        if (byte != kEscape) {
            if (!canvas.put(state.row, state.column, byte, state.attribute(), ice, at)) {
                return;
            }
            // Writing the last column wraps at once, as on the PC's
            // console: a line end after a full row leaves a row out.
            if (++state.column == width) {
                state.column = 0;
                ++state.row;
            }
            continue;
        }
        if (at + 1 >= bytes.size() || bytes[at + 1] != kLeftBracket) {
            canvas.fail(state.row, state.column, at,
                        "byte 27 (ESC) not followed by [; an ANSI file has it only to begin "
                        "an escape sequence");
            return;
        }
        std::size_t end = at + 2;
        while (end < bytes.size() && end < at + kLongestSequence &&
               (std::isdigit(bytes[end]) != 0 || bytes[end] == ';' ||
                (bytes[end] == '?' && end == at + 2))) {
            ++end;
        }
        if (end >= bytes.size() || end >= at + kLongestSequence) {
            canvas.fail(state.row, state.column, at, "an escape sequence that does not end");
            return;
        }
        const std::uint8_t final_byte = bytes[end];
        const Parameters parameters = read_parameters(bytes, at + 2, end);
        const std::size_t code_at = at;
        at = end;
        switch (final_byte) {
            case 'A':
                state.row = std::max(0, state.row - parameters.first_or(1));
                break;
            case 'B':
                state.row += parameters.first_or(1);
                break;
            case 'C':
                state.column = std::min(width - 1, state.column + parameters.first_or(1));
                break;
            case 'D':
                state.column = std::max(0, state.column - parameters.first_or(1));
                break;
            case 'H':
            case 'f':
                state.row = parameters.at_or(0, 1) - 1;
                state.column = parameters.at_or(1, 1) - 1;
                break;
            case 's':
                state.saved_row = state.row;
                state.saved_column = state.column;
                break;
            case 'u':
                state.row = state.saved_row;
                state.column = state.saved_column;
                break;
            case 'J':
                if (parameters.first_or(0) != 2) {
                    canvas.fail(state.row, state.column, code_at,
                                sequence_text(bytes, code_at, end) +
                                    " erases part of the screen; only ESC[2J, the whole "
                                    "screen, is read");
                    return;
                }
                canvas.clear();
                state.row = state.column = 0;
                break;
            case 'm':
                if (!select_graphics(parameters, state, canvas, code_at)) {
                    return;
                }
                break;
            // Modes (line wrap, the cursor's look), erasing to the end of
            // the line and the Amiga's cursor switch change no cell of the
            // picture an editor saved.
            case 'h':
            case 'l':
            case 'K':
            case 'p':
                break;
            default:
                canvas.fail(state.row, state.column, code_at,
                            sequence_text(bytes, code_at, end) +
                                (final_byte == 't' ? " sets a 24-bit colour, which the reader "
                                                     "cannot show"
                                                   : " is not an escape sequence read"));
                return;
        }
    }
}

// Character and attribute pairs, `width` cells a row.
void decode_pairs(std::span<const std::uint8_t> bytes, std::size_t first, int width, bool ice,
                  Canvas& canvas) {
    int row = 0;
    int column = 0;
    for (std::size_t at = first; at + 1 < bytes.size(); at += 2) {
        if (!canvas.put(row, column, bytes[at], bytes[at + 1], ice, at)) {
            return;
        }
        if (++column == width) {
            column = 0;
            ++row;
        }
    }
}

// The width of binary text: 80 columns, or twice the file type of its
// SAUCE record.
void decode_binary(std::span<const std::uint8_t> bytes, const std::optional<Sauce>& sauce,
                   Canvas& canvas) {
    int width = kColumns;
    std::size_t end = bytes.size();
    if (sauce) {
        end = sauce->data_end;
        if (sauce->data_type == sauce_type::kBinaryText && sauce->file_type != 0) {
            width = 2 * sauce->file_type;
        }
        if (sauce->file_size > 0 && sauce->file_size < end) {
            end = sauce->file_size;
        }
    }
    // The byte 26 before a SAUCE record leaves an odd count.
    if (end % 2 == 1 && end > 0 && bytes[end - 1] == kEndOfFile) {
        --end;
    }
    if (width > kColumns) {
        canvas.fail(
            0, kColumns, 0,
            "the binary text is " + std::to_string(width) + " columns wide; a screen has 80");
        return;
    }
    if (end % 2 == 1) {
        canvas.fail(end - 1, "the binary text ends in half a cell: " + std::to_string(end) +
                                 " bytes, an odd count, where each cell takes a character and "
                                 "an attribute byte");
        return;
    }
    decode_pairs(bytes.first(end), 0, width, sauce && sauce->ice_colours(), canvas);
}

// XBin: an 11-byte header ("XBIN", 26, width, height, font height, flags),
// a palette and a font when the flags say so, then the cells, run-length
// coded when the flags say so.
void decode_xbin(std::span<const std::uint8_t> bytes, Canvas& canvas) {
    if (!starts_with(bytes, 0, kXBinMark, kMarkBytes) || bytes.size() < kXBinHeaderBytes) {
        canvas.fail(0,
                    "not an XBin file: it does not begin with XBIN and byte 26 and an "
                    "11-byte header");
        return;
    }
    const int width = read16(bytes, 5);
    const int height = read16(bytes, 7);
    const std::uint8_t flags = bytes[10];
    if ((flags & xbin_flag::kPalette) != 0) {
        canvas.fail(10,
                    "the XBin file brings its own palette; the reader shows the 16 "
                    "standard colours only, so save it without one");
        return;
    }
    if ((flags & (xbin_flag::kFont | xbin_flag::kFiveHundredTwelveCharacters)) != 0) {
        canvas.fail(10,
                    "the XBin file brings its own font; the reader shows its code page's "
                    "glyphs only, so save it without one");
        return;
    }
    if (width > kColumns) {
        canvas.fail(
            0, kColumns, 5,
            "the XBin image is " + std::to_string(width) + " columns wide; a screen has 80");
        return;
    }
    if (height > kRows) {
        canvas.fail(kRows, 0, 7,
                    "the XBin image has " + std::to_string(height) + " rows; a screen has 25");
        return;
    }
    const bool ice = (flags & xbin_flag::kNonBlink) != 0;
    const int cells = width * height;
    int written = 0;
    std::size_t at = kXBinHeaderBytes;
    const auto cut_short = [&] {
        canvas.fail(written / std::max(width, 1), written % std::max(width, 1), bytes.size(),
                    "the XBin data ends here; its header promises " + std::to_string(height) +
                        " rows of " + std::to_string(width));
    };
    const auto put = [&](std::uint8_t character, std::uint8_t attribute, std::size_t byte) {
        const bool done =
            canvas.put(written / width, written % width, character, attribute, ice, byte);
        ++written;
        return done;
    };
    if ((flags & xbin_flag::kCompressed) == 0) {
        if (bytes.size() < at + 2 * static_cast<std::size_t>(cells)) {
            decode_pairs(bytes.first(bytes.size() - (bytes.size() - at) % 2), at,
                         std::max(width, 1), ice, canvas);
            written = static_cast<int>((bytes.size() - at) / 2);
            cut_short();
            return;
        }
        decode_pairs(bytes.first(at + 2 * static_cast<std::size_t>(cells)), at, std::max(width, 1),
                     ice, canvas);
        return;
    }
    // Each run: a byte whose top two bits say what repeats (00 nothing,
    // 01 the character, 10 the attribute, 11 both) and whose low six bits
    // are the count less one, then the bytes of the run.
    while (written < cells) {
        if (at >= bytes.size()) {
            cut_short();
            return;
        }
        const std::uint8_t run = bytes[at++];
        const int kind = run >> 6;
        const int count = (run & 0x3F) + 1;
        const std::size_t needs = kind == 0   ? 2 * static_cast<std::size_t>(count)
                                  : kind == 3 ? 2
                                              : 1 + static_cast<std::size_t>(count);
        if (bytes.size() - at < needs) {
            cut_short();
            return;
        }
        const std::size_t start = at;
        for (int i = 0; i < count && written < cells; ++i) {
            std::uint8_t character = 0;
            std::uint8_t attribute = 0;
            switch (kind) {
                case 0:
                    character = bytes[start + 2 * i];
                    attribute = bytes[start + 2 * i + 1];
                    break;
                case 1:
                    character = bytes[start];
                    attribute = bytes[start + 1 + i];
                    break;
                case 2:
                    attribute = bytes[start];
                    character = bytes[start + 1 + i];
                    break;
                default:
                    character = bytes[start];
                    attribute = bytes[start + 1];
                    break;
            }
            if (!put(character, attribute, start)) {
                return;
            }
        }
        at = start + needs;
    }
}

}  // namespace

std::string ArtFault::text() const {
    if (row == 0 && column == 0) {
        return message;
    }
    return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": " + message;
}

std::optional<Sauce> read_sauce(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kSauceBytes) {
        return std::nullopt;
    }
    const std::size_t record = bytes.size() - kSauceBytes;
    if (!starts_with(bytes, record, kSauceMark, kMarkBytes)) {
        return std::nullopt;
    }
    const auto r = bytes.subspan(record);
    Sauce sauce;
    sauce.title = field(r, 7, 35);
    sauce.author = field(r, 42, 20);
    sauce.group = field(r, 62, 20);
    sauce.date = field(r, 82, 8);
    sauce.file_size = read32(r, 90);
    sauce.data_type = r[94];
    sauce.file_type = r[95];
    sauce.width = read16(r, 96);
    sauce.lines = read16(r, 98);
    sauce.flags = r[105];
    sauce.font = field(r, 106, 22);
    sauce.data_end = record;
    const std::size_t comment_lines = r[104];
    const std::size_t block = kMarkBytes + comment_lines * kCommentLineBytes;
    // A comment count whose block is not there leaves the comments unread;
    // the art still ends before the record.
    if (comment_lines > 0 && record >= block &&
        starts_with(bytes, record - block, kCommentMark, kMarkBytes)) {
        sauce.data_end = record - block;
        for (std::size_t line = 0; line < comment_lines; ++line) {
            sauce.comments.push_back(field(
                bytes, sauce.data_end + kMarkBytes + line * kCommentLineBytes, kCommentLineBytes));
        }
    }
    return sauce;
}

std::vector<std::uint8_t> sauce_bytes(const Sauce& sauce) {
    std::vector<std::uint8_t> out(1 + kSauceBytes, ' ');
    out[0] = kEndOfFile;
    std::uint8_t* r = out.data() + 1;
    const auto put_text = [&](std::size_t at, std::size_t size, std::string_view text) {
        std::memcpy(r + at, text.data(), std::min(size, text.size()));
    };
    const auto put16 = [&](std::size_t at, std::uint32_t value) {
        r[at] = static_cast<std::uint8_t>(value & 0xFF);
        r[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    put_text(0, 7, "SAUCE00");
    put_text(7, 35, sauce.title);
    put_text(42, 20, sauce.author);
    put_text(62, 20, sauce.group);
    put_text(82, 8, sauce.date);
    put16(90, sauce.file_size & 0xFFFF);
    put16(92, sauce.file_size >> 16);
    r[94] = sauce.data_type;
    r[95] = sauce.file_type;
    put16(96, sauce.width);
    put16(98, sauce.lines);
    put16(100, 0);
    put16(102, 0);
    r[104] = 0;
    r[105] = sauce.flags;
    std::memset(r + 106, 0, 22);
    put_text(106, 22, sauce.font);
    return out;
}

std::optional<int> sauce_font_code_page(std::string_view font) {
    if (font.empty()) {
        return std::nullopt;
    }
    if (!font.starts_with("IBM ")) {
        return -1;
    }
    // "IBM VGA", "IBM VGA50", "IBM EGA43" ... with a code page number as a
    // last word or without one.
    const std::size_t space = font.rfind(' ');
    const std::string_view last = font.substr(space + 1);
    if (space > 3 && !last.empty() &&
        last.find_first_not_of("0123456789") == std::string_view::npos && last.size() <= 4) {
        return std::stoi(std::string(last));
    }
    return kCodePage437;
}

ArtKind art_kind(std::span<const std::uint8_t> bytes, std::string_view name) {
    if (starts_with(bytes, 0, kXBinMark, kMarkBytes)) {
        return ArtKind::kXBin;
    }
    if (const auto sauce = read_sauce(bytes)) {
        switch (sauce->data_type) {
            case sauce_type::kCharacter:
                if (sauce->file_type <= sauce_type::kAnsimationFile) {
                    return ArtKind::kAnsi;
                }
                break;
            case sauce_type::kBinaryText:
                return ArtKind::kBinary;
            case sauce_type::kXBin:
                return ArtKind::kXBin;
            default:
                break;
        }
    }
    const std::string lower = lower_case(name);
    if (lower.ends_with(".ans") || lower.ends_with(".asc")) {
        return ArtKind::kAnsi;
    }
    // A crunched image opens with a code below 32 (a colour, a row
    // advance, a run), and its blink toggle is byte 27 too: "[A]bout" after
    // one would read as a cursor move. ANSI art opens with text, a line end
    // or an escape.
    const std::uint8_t first = bytes.empty() ? ' ' : bytes[0];
    const bool opens_as_text = first >= 32 || first == '\t' || first == kLineFeed ||
                               first == kCarriageReturn || first == kEscape;
    for (std::size_t at = 0; opens_as_text && at < bytes.size(); ++at) {
        if (escape_sequence_at(bytes, at)) {
            return ArtKind::kAnsi;
        }
    }
    // doxcrunch's crunched images are often named .bin too: binary text
    // without a SAUCE record is told from them by its whole rows of 160
    // bytes (a byte 26 after them allowed), and by not opening as the
    // program's stored images do, with white on black (15, 16).
    std::size_t size = bytes.size();
    if (size % 2 == 1 && bytes[size - 1] == kEndOfFile) {
        --size;
    }
    const bool stored_opening = bytes.size() >= 2 && bytes[0] == 15 && bytes[1] == 16;
    if (lower.ends_with(".bin") && size > 0 && size % (2 * kColumns) == 0 && !stored_opening) {
        return ArtKind::kBinary;
    }
    return ArtKind::kNone;
}

DecodedArt decode_art(std::span<const std::uint8_t> bytes, ArtKind kind, int code_page) {
    Canvas canvas;
    const std::optional<Sauce> sauce = read_sauce(bytes);
    if (sauce) {
        const std::optional<int> font_page = sauce_font_code_page(sauce->font);
        if (font_page && *font_page != code_page) {
            const std::string names = *font_page < 0 ? "which is no PC code page's"
                                                     : "code page " + std::to_string(*font_page);
            canvas.fail(bytes.size() - kSauceBytes + 106,
                        "the SAUCE record names the font '" + sauce->font + "', " + names +
                            "; this reader shows code page " + std::to_string(code_page));
            return canvas.result();
        }
    }
    const std::span<const std::uint8_t> data = sauce ? bytes.first(sauce->data_end) : bytes;
    switch (kind) {
        case ArtKind::kAnsi: {
            int width = kColumns;
            if (sauce && sauce->data_type == sauce_type::kCharacter && sauce->width > 0) {
                width = sauce->width;
            }
            decode_ansi(data, width, sauce && sauce->ice_colours(), canvas);
            break;
        }
        case ArtKind::kBinary:
            decode_binary(bytes, sauce, canvas);
            break;
        case ArtKind::kXBin:
            decode_xbin(data, canvas);
            break;
        case ArtKind::kNone:
            canvas.fail(0, "not ANSI art");
            break;
    }
    return canvas.result();
}

EncodedArt encode_ansi(const ScreenImage& image, std::string_view title, int code_page) {
    EncodedArt out;
    std::vector<std::uint8_t>& bytes = out.bytes;
    const auto append = [&](std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
    };
    // ESC[0m: light grey on black, nothing bold, blinking or inverse.
    append("\x1b[0m");
    std::uint8_t attribute = kDefaultAttribute;
    int last_row = 0;
    for (int row = 1; row <= kRows; ++row) {
        int length = 0;
        while (length < kColumns && image.at(length + 1, row).written) {
            ++length;
        }
        last_row = length > 0 ? row : last_row;
    }
    for (int row = 1; row <= last_row; ++row) {
        int column = 1;
        for (; column <= kColumns && image.at(column, row).written; ++column) {
            const Cell& cell = image.at(column, row);
            const std::uint8_t c = cell.character;
            if (c == kLineFeed || c == kCarriageReturn || c == kEndOfFile || c == kEscape) {
                out.bytes.clear();
                out.fault = ArtFault{row, column, 0,
                                     "character " + std::to_string(c) +
                                         " cannot be written in an ANSI file, where byte " +
                                         std::to_string(c) +
                                         " is a line end, the end mark or "
                                         "an escape"};
                return out;
            }
            if (cell.attribute != attribute) {
                const std::uint8_t wanted = cell.attribute;
                const bool bold = (wanted & 0x08) != 0;
                const bool blink = (wanted & kBlinkBit) != 0;
                const bool was_bold = (attribute & 0x08) != 0;
                const bool was_blink = (attribute & kBlinkBit) != 0;
                std::string sgr;
                const auto add = [&](int number) {
                    sgr += (sgr.empty() ? "" : ";") + std::to_string(number);
                };
                // Bold and blink are turned off by SGR 0 alone, which some
                // readers of ANSI files know as the only way.
                const bool reset = (was_bold && !bold) || (was_blink && !blink);
                std::uint8_t from = attribute;
                if (reset) {
                    add(0);
                    from = kDefaultAttribute;
                }
                if (bold && (reset || !was_bold)) {
                    add(1);
                }
                if (blink && (reset || !was_blink)) {
                    add(5);
                }
                if ((wanted & 0x07) != (from & 0x07)) {
                    add(30 + kAnsiColourToPc[wanted & 0x07]);
                }
                if (((wanted >> 4) & 0x07) != ((from >> 4) & 0x07)) {
                    add(40 + kAnsiColourToPc[(wanted >> 4) & 0x07]);
                }
                append("\x1b[" + sgr + "m");
                attribute = wanted;
            }
            bytes.push_back(c);
        }
        // A full row ends with the cursor past column 80, which puts the
        // next character at the start of the next row: a line end there
        // would leave a row out.
        if (column <= kColumns && row < last_row) {
            append("\r\n");
        }
    }
    append("\x1b[0m");
    Sauce sauce;
    sauce.title = std::string(title.substr(0, 35));
    sauce.file_size = static_cast<std::uint32_t>(bytes.size());
    sauce.data_type = sauce_type::kCharacter;
    sauce.file_type = sauce_type::kAnsiFile;
    sauce.width = kColumns;
    sauce.lines = kRows;
    sauce.flags = kSauceEightPixelFont;
    sauce.font = code_page == kCodePage437 ? "IBM VGA" : "IBM VGA " + std::to_string(code_page);
    const std::vector<std::uint8_t> record = sauce_bytes(sauce);
    bytes.insert(bytes.end(), record.begin(), record.end());
    return out;
}

}  // namespace format
