#include "tools/doxpack/packer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "format/cp437.h"
#include "format/line_check.h"
#include "format/numbers.h"

namespace doxpack {

namespace {

std::string hex_code(const char* prefix, unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
    return text;
}

std::size_t read16(std::span<const std::uint8_t> block, std::size_t at) {
    return format::read_low_half(block.data() + at);
}

bool is_control(unsigned code) {
    return code < 32 || code == 127;
}

// Typographic characters that code page 437 lacks (or holds only as a
// control code, like the bullet at 7) and the ASCII people would type.
// The no-break space is not among them: code page 437 has it, at 255.
struct Replacement {
    char32_t code_point;
    std::string_view ascii;
};
constexpr Replacement kPunctuation[] = {
    {0x2012, "-"},   {0x2013, "-"},  {0x2014, "-"},   // figure, en and em dash
    {0x201C, "\""},  {0x201D, "\""}, {0x201E, "\""},  // double quotes
    {0x2018, "'"},   {0x2019, "'"},  {0x201A, "'"},   // single quotes
    {0x2026, "..."},                                  // ellipsis
    {0x2022, "*"},                                    // bullet
    {0x2007, " "},   {0x2009, " "},  {0x200A, " "},   // figure, thin, hair space
    {0x202F, " "},                                    // narrow no-break space
};

std::optional<std::string_view> ascii_for(char32_t code_point) {
    for (const Replacement& replacement : kPunctuation) {
        if (replacement.code_point == code_point) {
            return replacement.ascii;
        }
    }
    return std::nullopt;
}

// The state of parse_text as it goes through the source: the lines so far,
// the line being filled and whether it has had a fault.
class TextParser {
  public:
    TextParser(std::string_view bytes, Encoding encoding, Punctuation punctuation,
               std::size_t max_lines)
        : bytes_(bytes), encoding_(encoding), punctuation_(punctuation), max_lines_(max_lines) {}

    ParsedText parse() {
        // A byte order mark says only that the file is UTF-8; it is no
        // character.
        if (encoding_ == Encoding::utf8 && bytes_.starts_with("\xEF\xBB\xBF")) {
            at_ = 3;
        }
        while (at_ < bytes_.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes_[at_]);
            if (byte == '\n' ||
                (byte == '\r' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '\n')) {
                if (!end_line()) {
                    return std::move(result_);
                }
                at_ += byte == '\n' ? 1 : 2;
            } else if (skipping_) {
                ++at_;
            } else {
                read_character(byte);
            }
        }
        if (!line_.empty() || skipping_) {
            end_line();
        }
        return std::move(result_);
    }

  private:
    // Notes a fault at the current column; the rest of the line is not read.
    void fault(std::string message) {
        if (result_.errors.size() < kMaxReportedFaults) {
            result_.errors.push_back(TextError{static_cast<int>(result_.lines.size()) + 1,
                                               column_ + 1, std::move(message)});
        } else {
            ++result_.unreported_errors;
        }
        skipping_ = true;
    }

    // Adds a finished line; false once the line count is full.
    bool end_line() {
        if (result_.lines.size() == max_lines_) {
            column_ = 0;
            fault("more than " + format::with_thousands(max_lines_) +
                  " lines; a document holds at most " + format::with_thousands(max_lines_));
            return false;
        }
        result_.lines.push_back(std::move(line_));
        line_.clear();
        column_ = 0;
        skipping_ = false;
        return true;
    }

    // Places characters on the line; a fault once they pass column 80.
    void put(std::string_view codes) {
        for (const char code : codes) {
            if (column_ == kMaxColumns) {
                fault("line longer than 80 columns");
                return;
            }
            line_.push_back(code);
            ++column_;
        }
    }

    // One character that is not a line end, starting with `byte`.
    void read_character(std::uint8_t byte) {
        if (byte == '\t') {
            const int stop = (column_ / kTabStop + 1) * kTabStop;
            if (stop > kMaxColumns) {
                column_ = kMaxColumns;
                fault("line longer than 80 columns");
            } else {
                put(std::string(static_cast<std::size_t>(stop - column_), ' '));
            }
            ++at_;
        } else if (byte == 0) {
            fault("NUL byte; a line cannot hold one");
        } else if (byte == '\r') {
            fault("carriage return without a line feed (control character U+000D)");
        } else if (encoding_ == Encoding::cp437) {
            if (is_control(byte)) {
                fault("control byte " + hex_code("0x", byte, 2) + "; a line cannot hold one");
            } else {
                put(bytes_.substr(at_, 1));
            }
            ++at_;
        } else {
            read_utf8(byte);
        }
    }

    // One UTF-8 character, turned into its code page 437 byte.
    void read_utf8(std::uint8_t byte) {
        const format::Utf8Character decoded = format::decode_utf8(
            reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size(), at_);
        if (decoded.code_point < 0 || decoded.length == 0) {
            fault("invalid UTF-8 (byte " + hex_code("0x", byte, 2) + ")");
            return;
        }
        const auto code_point = static_cast<char32_t>(decoded.code_point);
        const std::string shown = hex_code("U+", code_point, 4) + " (" +
                                  std::string(bytes_.substr(at_, decoded.length)) + ")";
        at_ += decoded.length;
        if (is_control(code_point) || (code_point >= 0x80 && code_point < 0xA0)) {
            fault("control character " + hex_code("U+", code_point, 4) +
                  "; a line cannot hold one");
            return;
        }
        const std::optional<std::string_view> ascii = ascii_for(code_point);
        if (ascii && punctuation_ == Punctuation::ascii) {
            put(*ascii);
            return;
        }
        const std::string suggestion =
            ascii ? "; --ascii-punctuation writes it as " + std::string(*ascii) : "";
        const int mapped = format::unicode_to_cp437(code_point);
        if (mapped < 0 || is_control(static_cast<unsigned>(mapped))) {
            std::string message = "character " + shown;
            message += mapped < 0 ? " is not in code page 437"
                                  : " is code page 437 control code " + std::to_string(mapped) +
                                        "; a line cannot hold one";
            message += suggestion;
            fault(std::move(message));
        } else {
            put(std::string(1, static_cast<char>(mapped)));
        }
    }

    std::string_view bytes_;
    Encoding encoding_;
    Punctuation punctuation_;
    std::size_t max_lines_;
    std::size_t at_ = 0;
    ParsedText result_;
    std::string line_;
    int column_ = 0;         // columns the current line already fills
    bool skipping_ = false;  // the line has a fault: the rest of it is not read
};

}  // namespace

ParsedText parse_text(std::string_view bytes, Encoding encoding, Punctuation punctuation,
                      std::size_t max_lines) {
    return TextParser(bytes, encoding, punctuation, max_lines).parse();
}

std::optional<TextError> check_fits(const std::vector<std::string>& lines,
                                    const BlockLimit& limit) {
    const std::size_t needed = format::block_length(lines);
    if (needed <= limit.bytes) {
        return std::nullopt;
    }
    // Name the first line whose text and index entry go past the limit:
    // cutting the document there is the least it takes to make it fit.
    std::size_t length = format::kHeaderBytes;
    std::size_t line = 0;
    while (line < lines.size()) {
        length += lines[line].size() + 1 + 4;
        if (length > limit.bytes) {
            break;
        }
        ++line;
    }
    return TextError{static_cast<int>(line) + 1, 1,
                     "the text is " + format::with_thousands(needed) + " bytes packed; " +
                         std::string(limit.holder) + " holds at most " +
                         format::with_thousands(limit.bytes) + std::string(limit.gloss) +
                         "; this is the first line that does not fit"};
}

std::string format_error(std::string_view file, const TextError& error) {
    return std::string(file) + ":" + std::to_string(error.line) + ":" +
           std::to_string(error.column) + ": " + error.message;
}

std::string area_source(std::span<const std::uint8_t> block) {
    std::size_t used = std::min(block.size(), format::kAreaBlockBytes);
    while (used > 0 && block[used - 1] == 0) {
        --used;  // the compiler zero-fills the rest of block 1
    }
    std::string out =
        "// Generated by doxpack: the reserved document area, with the packed\n"
        "// document in block 1. Edit the document text, not this file.\n"
        "#include \"app/document_area.h\"\n"
        "\n"
        "namespace app {\n"
        "\n"
        "DocumentArea g_document_area = {\n"
        "    {\n"
        "        {\n";
    for (std::size_t at = 0; at < used; at += 16) {
        out += "           ";
        for (std::size_t i = at; i < std::min(used, at + 16); ++i) {
            out += ' ';
            out += hex_code("0x", block[i], 2);
            out += ',';
        }
        out += "\n";
    }
    out += "        },\n";
    for (std::size_t number = 2; number <= format::kAreaBlocks; ++number) {
        out += "        {'" + std::to_string(number) + "'},\n";
    }
    out +=
        "    },\n"
        "    {'S', 'T', 'O', 'P'},\n"
        "};\n"
        "\n"
        "}  // namespace app\n";
    return out;
}

namespace {

// The lines of `bytes` that format::check_lines takes, or its answer.
template <typename StartOf>
ReadBlock read_lines(std::span<const std::uint8_t> bytes, std::size_t text, std::size_t index,
                     std::size_t count, StartOf start_of) {
    ReadBlock result;
    result.lines.reserve(count);
    result.error = format::check_lines(
        bytes, text, index, count, start_of, [&](std::size_t start, std::size_t length) {
            result.lines.emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, length);
        });
    if (result.error) {
        result.lines.clear();
    }
    return result;
}

ReadBlock refusal(std::string message) {
    ReadBlock result;
    result.error = std::move(message);
    return result;
}

}  // namespace

ReadBlock read_block(std::span<const std::uint8_t> block) {
    if (block.size() < format::kHeaderBytes) {
        return refusal("it is shorter than its 6-byte header");
    }
    // The viewer reads only the low 16 bits of each offset; the packer
    // writes offsets below 65,536, so the high bits are not looked at.
    const std::size_t index = read16(block, 0);
    const std::size_t count = read16(block, 4);
    if (count > kMaxBlockLines) {
        return refusal("its header claims " + format::with_thousands(count) +
                       " lines; a document holds " + "at most 32,767");
    }
    if (index < format::kHeaderBytes || index + 4 * count > block.size()) {
        return refusal("its header claims " + format::with_thousands(count) +
                       (count == 1 ? " line" : " lines") + " with their index at byte " +
                       format::with_thousands(index) + ", which does not fit in the " +
                       format::with_thousands(block.size()) + " bytes of the block");
    }
    return read_lines(block, format::kHeaderBytes, index, count,
                      [&](std::size_t line) { return read16(block, index + 4 * line); });
}

ReadBlock read_extended(std::span<const std::uint8_t> document) {
    // The segment may hold padding after the document; the document itself
    // is what its header counts.
    if (document.size() >= format::kExtendedHeaderBytes &&
        format::has_extended_mark(document.data()) &&
        format::extended_document_bytes(document.data()) <= document.size()) {
        document = document.first(format::extended_document_bytes(document.data()));
    }
    if (const auto fault = format::check_extended(document)) {
        return refusal(*fault);
    }
    const std::uint8_t* entries = document.data() + format::extended_index_offset(document.data());
    return read_lines(
        document.subspan(format::kExtendedHeaderBytes), 0,
        format::extended_text_bytes(document.data()), format::extended_line_count(document.data()),
        [&](std::size_t line) { return std::size_t{format::extended_line_offset(entries, line)}; });
}

std::string lines_to_utf8(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        for (const char byte : line) {
            const auto code = static_cast<std::uint8_t>(byte);
            // 255 shows as a blank like the space, but it is the no-break
            // space; keep it so the text packs back to the same bytes.
            format::append_utf8(out, code == 255 ? char32_t{0xA0} : format::cp437_to_unicode(code));
        }
        out.push_back('\n');
    }
    return out;
}

}  // namespace doxpack
