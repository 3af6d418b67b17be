#include "tools/doxpack/packer.h"

#include <cstdio>
#include <cstring>

#include "format/cp437.h"

namespace doxpack {

namespace {

std::string hex_code(const char* prefix, unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
    return text;
}

bool is_control(unsigned code) {
    return code < 32 || code == 127;
}

}  // namespace

ParsedText parse_text(std::string_view bytes, Encoding encoding) {
    ParsedText result;
    std::string line;
    int column = 0;  // columns the current line already fills
    const auto fail = [&](std::string message) {
        result.error =
            TextError{static_cast<int>(result.lines.size()) + 1, column + 1, std::move(message)};
        return result;
    };
    const auto put = [&](std::uint8_t code) {
        line.push_back(static_cast<char>(code));
        ++column;
    };

    std::size_t at = 0;
    // A byte order mark says only that the file is UTF-8; it is no character.
    if (encoding == Encoding::utf8 && bytes.starts_with("\xEF\xBB\xBF")) {
        at = 3;
    }
    while (at < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte == '\n' || (byte == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')) {
            if (result.lines.size() == kMaxLines) {
                column = 0;
                return fail("more than 32767 lines; the line count is a signed 16-bit number");
            }
            result.lines.push_back(std::move(line));
            line.clear();
            column = 0;
            at += byte == '\n' ? 1 : 2;
            continue;
        }
        if (byte == '\t') {
            const int stop = (column / kTabStop + 1) * kTabStop;
            if (stop > kMaxColumns) {
                column = kMaxColumns;
                return fail("line longer than 80 columns");
            }
            while (column < stop) {
                put(' ');
            }
            ++at;
            continue;
        }
        if (byte == 0) {
            return fail("NUL byte; a line cannot hold one");
        }
        if (byte == '\r') {
            return fail("carriage return without a line feed (control character U+000D)");
        }
        std::uint8_t code = byte;
        std::size_t length = 1;
        if (encoding == Encoding::cp437) {
            if (is_control(byte)) {
                return fail("control byte " + hex_code("0x", byte, 2) + "; a line cannot hold one");
            }
        } else {
            const format::Utf8Character decoded = format::decode_utf8(
                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), at);
            if (decoded.code_point < 0) {
                return fail("invalid UTF-8 (byte " + hex_code("0x", byte, 2) + ")");
            }
            const auto code_point = static_cast<char32_t>(decoded.code_point);
            length = decoded.length;
            if (is_control(code_point) || (code_point >= 0x80 && code_point < 0xA0)) {
                return fail("control character " + hex_code("U+", code_point, 4) +
                            "; a line cannot hold one");
            }
            const int mapped = format::unicode_to_cp437(code_point);
            if (mapped < 0) {
                return fail("character " + hex_code("U+", code_point, 4) + " (" +
                            std::string(bytes.substr(at, length)) + ") is not in code page 437");
            }
            if (is_control(static_cast<unsigned>(mapped))) {
                return fail("character " + hex_code("U+", code_point, 4) + " (" +
                            std::string(bytes.substr(at, length)) +
                            ") is code page 437 control code " + std::to_string(mapped) +
                            "; a line cannot hold one");
            }
            code = static_cast<std::uint8_t>(mapped);
        }
        if (column == kMaxColumns) {
            return fail("line longer than 80 columns");
        }
        put(code);
        at += length;
    }
    if (!line.empty()) {
        if (result.lines.size() == kMaxLines) {
            column = 0;
            return fail("more than 32767 lines; the line count is a signed 16-bit number");
        }
        result.lines.push_back(std::move(line));
    }
    return result;
}

std::optional<TextError> check_fits(const std::vector<std::string>& lines, std::size_t limit,
                                    std::string_view limit_name) {
    const std::size_t needed = format::block_length(lines);
    if (needed <= limit) {
        return std::nullopt;
    }
    // Name the first line whose text and index entry go past the limit:
    // cutting the document there is the least it takes to make it fit.
    std::size_t length = format::kHeaderBytes;
    std::size_t line = 0;
    while (line < lines.size()) {
        length += lines[line].size() + 1 + 4;
        if (length > limit) {
            break;
        }
        ++line;
    }
    return TextError{static_cast<int>(line) + 1, 1,
                     "the document does not fit: its text and line index need " +
                         std::to_string(needed) + " bytes, more than " + std::string(limit_name) +
                         "; it stops fitting at this line"};
}

std::string format_error(std::string_view file, const TextError& error) {
    return std::string(file) + ":" + std::to_string(error.line) + ":" +
           std::to_string(error.column) + ": " + error.message;
}

std::vector<std::uint8_t> build_area(std::span<const std::uint8_t> block) {
    std::vector<std::uint8_t> area(format::kAreaBytes, 0);
    std::memcpy(area.data(), block.data(), std::min(block.size(), format::kAreaBlockBytes));
    for (std::size_t number = 2; number <= format::kAreaBlocks; ++number) {
        area[(number - 1) * format::kAreaBlockBytes] = static_cast<std::uint8_t>('0' + number);
    }
    std::memcpy(area.data() + format::kAreaBlocks * format::kAreaBlockBytes, format::kStopMark, 4);
    return area;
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

std::vector<std::size_t> find_areas(std::span<const std::uint8_t> image) {
    std::vector<std::size_t> areas;
    constexpr std::size_t stop_at = format::kAreaBlocks * format::kAreaBlockBytes;
    if (image.size() < format::kAreaBytes) {
        return areas;
    }
    const auto is_zero = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i) {
            if (image[i] != 0) {
                return false;
            }
        }
        return true;
    };
    for (std::size_t stop = stop_at; stop + format::kStopBlockBytes <= image.size(); ++stop) {
        if (image[stop] != 'S' || std::memcmp(&image[stop], format::kStopMark, 4) != 0 ||
            !is_zero(stop + 4, format::kStopBlockBytes - 4)) {
            continue;
        }
        const std::size_t start = stop - stop_at;
        bool blocks_match = true;
        for (std::size_t number = 2; number <= format::kAreaBlocks && blocks_match; ++number) {
            const std::size_t block = start + (number - 1) * format::kAreaBlockBytes;
            blocks_match =
                image[block] == '0' + number && is_zero(block + 1, format::kAreaBlockBytes - 1);
        }
        if (blocks_match) {
            areas.push_back(start);
        }
    }
    return areas;
}

std::optional<std::size_t> locate_area(std::span<const std::uint8_t> image, std::string& error) {
    const auto areas = find_areas(image);
    if (areas.empty()) {
        error =
            "no reserved document area found (blocks 2 to 7 and the STOP block); "
            "is this a doxview executable?";
        return std::nullopt;
    }
    if (areas.size() > 1) {
        error = std::to_string(areas.size()) + " reserved document areas found, at byte offsets";
        for (const std::size_t offset : areas) {
            error += " " + std::to_string(offset);
        }
        error += "; cannot tell which one the program reads";
        return std::nullopt;
    }
    return areas.front();
}

ReadBlock read_block(std::span<const std::uint8_t> block) {
    ReadBlock result;
    if (block.size() < format::kHeaderBytes) {
        result.error = "the block is shorter than its 6-byte header";
        return result;
    }
    const std::int16_t count = format::line_count(block.data());
    for (std::int16_t line = 0; line < count; ++line) {
        const std::uint16_t entry = format::entry_offset(block.data(), line);
        if (entry + 2u > block.size()) {
            result.error =
                "the index entry of line " + std::to_string(line) + " lies outside the block";
            return result;
        }
        const std::uint16_t start = format::read_low_half(block.data() + entry);
        std::size_t end = start;
        while (end < block.size() && block[end] != 0) {
            ++end;
        }
        if (end >= block.size()) {
            result.error = "line " + std::to_string(line) + " runs past the end of the block";
            return result;
        }
        result.lines.emplace_back(reinterpret_cast<const char*>(block.data()) + start, end - start);
    }
    return result;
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
