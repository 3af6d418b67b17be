#include "tools/doxcrunch/screen_file.h"

#include "format/ansi_art.h"
#include "format/crunch.h"
#include "format/crunch_encoder.h"

namespace doxcrunch {

const char* const kNotAScreen = "not a screen source, crunched image or ANSI file";

namespace {

// A crunched screen's length is a 16-bit count.
constexpr std::size_t kMaxCrunchedBytes = 0xFFFF;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A crunched image holds colour and row codes, bytes below 32; a screen
// source is text.
bool has_control_bytes(std::string_view bytes) {
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 32 && code != '\t' && code != '\n' && code != '\r') {
            return true;
        }
    }
    return false;
}

bool has_line_starting(std::string_view bytes, std::string_view start) {
    return bytes.starts_with(start) ||
           bytes.find("\n" + std::string(start)) != std::string_view::npos;
}

// Every screen source has a characters: section.
bool has_characters_section(std::string_view bytes) {
    return has_line_starting(bytes, "characters:");
}

// Only blank lines and comments: a source with nothing in it yet, told
// what it lacks.
bool blank_or_comments(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string_view::npos ? bytes.size() : end;
        const std::string_view line = bytes.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && line[first] != '#') {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Text that means to be a screen source: a section name at the start of a
// line, or nothing but comments.
bool looks_like_source(std::string_view bytes) {
    return has_characters_section(bytes) || has_line_starting(bytes, "colours:") ||
           has_line_starting(bytes, "colors:") || has_line_starting(bytes, "legend:") ||
           blank_or_comments(bytes);
}

// The image of a crunched screen, or nothing with the fault in `screen`.
void read_crunched(std::string_view bytes, const std::string& file, ScreenFile& screen) {
    screen.kind = ScreenKind::kCrunched;
    if (bytes.size() > kMaxCrunchedBytes) {
        screen.faults.push_back(file + ": " + kNotAScreen +
                                " (as a crunched image it is over 65,535 bytes, the most "
                                "one holds)");
        return;
    }
    const auto crunched = as_bytes(bytes);
    if (const auto fault = crunched_fault(crunched)) {
        screen.faults.push_back(file + ": " + kNotAScreen + " (as a crunched image, " + *fault +
                                ")");
        return;
    }
    screen.image = format::decode(std::vector<std::uint8_t>(crunched.begin(), crunched.end()));
}

void read_art(std::string_view bytes, format::ArtKind kind, const std::string& file, int code_page,
              ScreenFile& screen) {
    screen.kind = kind == format::ArtKind::kAnsi     ? ScreenKind::kAnsi
                  : kind == format::ArtKind::kBinary ? ScreenKind::kBinary
                                                     : ScreenKind::kXBin;
    format::DecodedArt art = format::decode_art(as_bytes(bytes), kind, code_page);
    if (!art.image) {
        screen.faults.push_back(file + ": " + art.fault.text());
        return;
    }
    screen.image = art.image;
}

}  // namespace

ScreenFile read_screen_file(std::string_view bytes, const std::string& file, int code_page) {
    ScreenFile screen;
    const format::ArtKind art = format::art_kind(as_bytes(bytes), file);
    if (art != format::ArtKind::kNone) {
        read_art(bytes, art, file, code_page, screen);
        return screen;
    }
    const bool control_bytes = has_control_bytes(bytes);
    // Text with a characters: section is read as a source, so that a stray
    // control byte in it is told as a source's fault; a crunched image that
    // happens to write "characters:" after a row code is still taken.
    if (!control_bytes || has_characters_section(bytes)) {
        if (!looks_like_source(bytes)) {
            screen.faults.push_back(file + ": " + kNotAScreen);
            return screen;
        }
        SourceFaults faults;
        RowLines lines{};
        screen.image = parse_source(bytes, file, faults, &lines, code_page);
        if (screen.image) {
            screen.row_lines = lines;
            return screen;
        }
        if (control_bytes) {
            ScreenFile crunched;
            read_crunched(bytes, file, crunched);
            if (crunched.image) {
                return crunched;
            }
        }
        screen.faults = faults.lines();
        return screen;
    }
    read_crunched(bytes, file, screen);
    return screen;
}

std::optional<std::string> crunched_fault(std::span<const std::uint8_t> bytes) {
    using namespace format::crunch_code;
    long position = 0;
    long row_start = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const std::uint8_t code = bytes[at];
        const std::size_t code_at = at;
        long cells = 0;
        if (code >= kFirstCharacter) {
            cells = 1;
        } else if (code == kNextRow) {
            row_start += format::kColumns;
            position = row_start;
        } else if (code == kSpaceRun || code == kCharacterRun) {
            const std::size_t operands = code == kSpaceRun ? 1 : 2;
            if (bytes.size() - at - 1 < operands) {
                return "the image ends inside the run code at byte " + std::to_string(code_at) +
                       ", which needs " + std::to_string(operands) + " more byte" +
                       (operands == 1 ? "" : "s");
            }
            cells = bytes[at + 1] + 1;
            at += operands;
        }
        if (cells > 0 && position + cells > format::kCells) {
            return "the code at byte " + std::to_string(code_at) +
                   " writes past the last cell of the screen (column 80 of row 25)";
        }
        position += cells;
    }
    return std::nullopt;
}

}  // namespace doxcrunch
