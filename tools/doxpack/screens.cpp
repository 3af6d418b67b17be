/*
 * Turns the screens and lines given to doxpack into the bytes a reader stores, and stored ones
 * back into files that can be edited. replace_screens leads the packing side: it moves what the
 * reader keeps into the new code page, then loads what the options give in its place. Faults
 * gather in a ScreenReport instead of ending the work at the first one, and several functions tell
 * success by comparing the number of faults before and after. Warnings go into the same report but
 * refuse nothing. Characters are stored as codes of one code page, so the stored number and the
 * bytes have to change together.
 */
#include "tools/doxpack/screens.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "files/files.h"
#include "format/ansi_art.h"
#include "format/code_page.h"
#include "format/cp437.h"
#include "format/crunch.h"
#include "format/crunch_encoder.h"
#include "format/screen_image.h"
#include "text/intake.h"
#include "tools/doxcrunch/screen_file.h"
#include "tools/doxcrunch/screen_source.h"
#include "tools/doxpack/packer.h"

namespace doxpack {

namespace {

// A screen source is a few tens of kilobytes, an ANSI file less.
constexpr std::size_t kMaxScreenFileBytes = std::size_t{1} << 20;

// The farewell line is written from column 1 of the top row.
constexpr int kFarewellColumns = format::kColumns;
// Pipe colour codes 00-15 pick a foreground; 16 makes what follows blink.
constexpr int kHighestPipeCode = 16;

// A crunched image holds colour and row codes, bytes below 32; a screen
// source is text.
bool has_control_bytes(std::string_view bytes) {
    for (const char byte : bytes) {
        // Without the cast, a byte from 128 up would be negative where char is signed and would
        // pass for a control byte.
        const auto code = static_cast<unsigned char>(byte);
        if (code < 32 && code != '\t' && code != '\n' && code != '\r') {
            return true;
        }
    }
    return false;
}

// Every screen source has a characters: section.
bool has_characters_section(std::string_view bytes) {
    // The name counts only at the start of a line, so the same word within a row of the screen
    // does not make the file a source.
    return bytes.starts_with("characters:") ||
           bytes.find("\ncharacters:") != std::string_view::npos;
}

// A character the screen shows as more than an empty cell.
bool shows_something(const format::Cell& cell) {
    // 0, space and 255 count as blank in whatever code page, and colours are not looked at: a
    // space on a coloured background shows nothing here.
    return cell.written && cell.character != 0 && cell.character != ' ' && cell.character != 255;
}

// A written space counts too, since the question is whether the screen touches the row, not
// whether it shows text there.
bool writes_row(const format::ScreenImage& image, int row) {
    for (int column = 1; column <= format::kColumns; ++column) {
        if (image.at(column, row).written) {
            return true;
        }
    }
    return false;
}

// "FILE:LINE:COLUMN: " for a source, whose rows have lines; "FILE: row R,
// " for a crunched image, which has none.
std::string where(const std::string& file, const doxcrunch::RowLines* lines, int row, int column) {
    if (lines == nullptr) {
        return file + ": row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
    }
    // A cell's column in the source is one past its screen column, the row
    // opening with a bar.
    return file + ":" + std::to_string((*lines)[static_cast<std::size_t>(row - 1)]) + ":" +
           std::to_string(column + 1) + ": ";
}

// Adds what is wrong with a decoded screen to the report. A menu choice without text is a fault
// and makes load_screen refuse the screen; writing both outer rows is only a warning and lets it
// through.
void check_screen(const format::ScreenImage& image, const std::string& file,
                  const doxcrunch::RowLines* lines, ScreenRole role, ScreenReport& report) {
    if (role == ScreenRole::menu) {
        static constexpr const char* kChoices[format::kMenuBarRows] = {
            "the first choice, reading the document in the viewer",
            "the second choice, writing the document to ASCII.DOX"};
        for (int bar = 0; bar < format::kMenuBarRows; ++bar) {
            const int row = format::kMenuFirstBarRow + bar;
            bool text = false;
            for (int cell = 0; cell < format::kMenuBarCells; ++cell) {
                // One visible character anywhere in the bar is enough; the wording of the choice
                // is not checked.
                text = text || shows_something(image.at(format::kMenuBarColumn + cell, row));
            }
            if (!text) {
                report.faults.push_back(
                    where(file, lines, row, format::kMenuBarColumn) + "row " + std::to_string(row) +
                    " holds no text in columns 28-49, where the menu highlights " + kChoices[bar] +
                    "; the two choices must be written in columns 28-49 of rows " + "18 and 19");
            }
        }
    }
    if (writes_row(image, 1) && writes_row(image, format::kRows)) {
        report.warnings.push_back(where(file, lines, format::kRows, 1) +
                                  "warning: the screen writes both its first and its last row; "
                                  "a terminal of 80x24 shows only 24 rows, so one of them stays "
                                  "out of sight there");
    }
}

// Faults past this many in one screen are only counted: a screen of
// half blocks would otherwise give two thousand lines.
constexpr std::size_t kMaxRecodeFaults = 10;

// A stored image with its characters moved from code page `from` to `to`,
// or nothing with every character `to` lacks in `report`. The control
// glyphs (1-31, 127) and character 0 are the same in every code page.
std::optional<std::vector<std::uint8_t>> recode_image(const std::vector<std::uint8_t>& bytes,
                                                      int from, int to, const std::string& name,
                                                      ScreenReport& report) {
    // Works on decoded cells, because in the crunched bytes colour and row codes stand among the
    // characters and must not be translated.
    format::ScreenImage image = format::decode(bytes);
    std::size_t lacking = 0;
    for (int row = 1; row <= format::kRows; ++row) {
        for (int column = 1; column <= format::kColumns; ++column) {
            format::Cell& cell = image.at(column, row);
            if (!cell.written || cell.character < 32 || cell.character == 127) {
                continue;
            }
            // The way leads through Unicode: ¢ is 155 in code page 437, becomes U+00A2, and is 189
            // in code page 850. A code without a character in the old page becomes -1 and so
            // counts as lacking.
            const char32_t character = format::code_page_character(from, cell.character);
            const int code = character == 0 ? -1 : format::unicode_to_code_page(to, character);
            if (code < 32 || code == 127) {
                // Counting goes on past the limit, so that the closing line can say how many were
                // left out: 2000 lacking characters give ten lines and "1990 more".
                if (++lacking <= kMaxRecodeFaults) {
                    report.faults.push_back(
                        name + ": row " + std::to_string(row) + ", column " +
                        std::to_string(column) + ": " +
                        doxcrunch::describe(format::code_page_glyph(from, cell.character)) +
                        " is not in code page " + std::to_string(to));
                }
                continue;
            }
            cell.character = static_cast<std::uint8_t>(code);
        }
    }
    if (lacking > kMaxRecodeFaults) {
        report.faults.push_back(name + ": " + std::to_string(lacking - kMaxRecodeFaults) +
                                " more characters code page " + std::to_string(to) + " lacks");
    }
    // A cell that could not be moved still holds its old code, which would show another character
    // in the new page, so a partly moved image is not handed out.
    if (lacking > 0) {
        return std::nullopt;
    }
    return format::encode(image, format::ImageForm::kStored);
}

// The stored farewell line moved from code page `from` to `to`; its colour
// codes are ASCII.
std::optional<std::string> recode_farewell(const std::string& line, int from, int to,
                                           ScreenReport& report) {
    std::string recoded;
    bool whole = true;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const auto code = static_cast<std::uint8_t>(line[at]);
        const char32_t character = format::code_page_character(from, code);
        // Codes below 128 pass as they are, which keeps a colour code such as |15 whole; the rest
        // go through Unicode. A control code or 127 that passes unchanged is refused just below.
        const int moved = code < 128 ? code : format::unicode_to_code_page(to, character);
        if (moved < 32 || moved == 127) {
            report.faults.push_back("the reader's farewell line: column " + std::to_string(at + 1) +
                                    ": " + doxcrunch::describe(character) +
                                    " is not in code page " + std::to_string(to) +
                                    " (--farewell gives it another)");
            // The loop runs on after a fault, so one run names all the characters that need
            // replacing. Their columns count stored bytes, colour codes included.
            whole = false;
            continue;
        }
        recoded.push_back(static_cast<char>(moved));
    }
    if (!whole) {
        return std::nullopt;
    }
    return recoded;
}

// The characters of a screen source's characters: section, as UTF-8 rows.
std::string source_rows(std::string_view source) {
    // Keeps the lines that open with a bar while the characters: section is the current one. Bar
    // lines under the colours or the legend are left out, since their letters are not characters
    // the screen shows.
    std::string rows;
    bool characters = false;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) {
            // A last line without a newline ends at the end of the text; start then moves one past
            // it and the loop stops.
            end = source.size();
        }
        const std::string_view line = source.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("characters:")) {
            characters = true;
        } else if (line.starts_with("colours:") || line.starts_with("colors:") ||
                   line.starts_with("legend:")) {
            characters = false;
        } else if (characters && line.starts_with("|")) {
            rows += line;
            rows += '\n';
        }
    }
    return rows;
}

// The characters of a stored image or line beyond ASCII, counted.
void count_stored(std::span<const std::uint8_t> bytes, int page, bool image,
                  text::CharacterCounts& counts) {
    // An image is decoded first, so that characters are counted by the cells that show them and
    // the colour and row codes in the bytes are not taken for characters.
    if (image) {
        const std::vector<std::uint8_t> crunched(bytes.begin(), bytes.end());
        for (const format::Cell& cell : format::decode(crunched).cells) {
            if (cell.written && cell.character >= 128) {
                ++counts[format::code_page_glyph(page, cell.character)];
            }
        }
        return;
    }
    // The farewell line is not crunched, so each byte from 128 up stands for one character.
    for (const std::uint8_t code : bytes) {
        if (code >= 128) {
            ++counts[format::code_page_glyph(page, code)];
        }
    }
}

std::optional<std::vector<std::uint8_t>> read_screen(const std::string& path, ScreenRole role,
                                                     int code_page, ScreenReport& report) {
    std::string error;
    // The size limit is applied while reading, before anything is decoded, so a wrong path to a
    // huge file ends in a fault.
    const auto bytes = files::read_given_file(
        path, kMaxScreenFileBytes, "over 1 MiB; a screen is a few tens of kilobytes", error);
    if (!bytes) {
        // Said as doxpack says it of the text and the reader it cannot read,
        // since the line names no place in the screen.
        report.faults.push_back("doxpack: " + error);
        return std::nullopt;
    }
    return load_screen(*bytes, path, role, report, code_page);
}

}  // namespace

std::optional<std::string> crunched_fault(std::span<const std::uint8_t> bytes) {
    return doxcrunch::crunched_fault(bytes);
}

// Takes a screen in the forms read_screen_file knows, checks it for its role and gives back the
// stored form. Nothing comes back when the file cannot be read as a screen, when check_screen
// finds a fault or when the result is too large; the reason is then in the report.
std::optional<std::vector<std::uint8_t>> load_screen(std::string_view bytes,
                                                     const std::string& file, ScreenRole role,
                                                     ScreenReport& report, int code_page) {
    doxcrunch::ScreenFile screen = doxcrunch::read_screen_file(bytes, file, code_page);
    if (!screen.image) {
        report.faults.insert(report.faults.end(), screen.faults.begin(), screen.faults.end());
        return std::nullopt;
    }
    const std::optional<format::ScreenImage>& image = screen.image;
    // Points into `screen`, which lives until the function ends. It is null when the file gives no
    // line for each row, and faults then name the row instead.
    const doxcrunch::RowLines* row_lines = screen.row_lines ? &*screen.row_lines : nullptr;
    const std::size_t faults = report.faults.size();
    check_screen(*image, file, row_lines, role, report);
    // Only faults added by this check matter: the report may already hold some from another
    // screen, and a warning does not refuse this one.
    if (report.faults.size() != faults) {
        return std::nullopt;
    }
    // Re-crunched in the stored form whatever form it came in: the form
    // --extract-screens gives back byte for byte.
    std::vector<std::uint8_t> stored = format::encode(*image, format::ImageForm::kStored);
    // The limit applies to the bytes as the reader will hold them, so the size of the file given
    // does not matter here.
    if (stored.size() > format::kScreenImageCapacity) {
        report.faults.push_back(file + ": the screen crunches to " + std::to_string(stored.size()) +
                                " bytes; a reader holds at most " +
                                std::to_string(format::kScreenImageCapacity));
        return std::nullopt;
    }
    return stored;
}

// Makes the stored farewell line from UTF-8 text in two passes. The first turns the text into code
// points, so that faults can name columns in characters rather than bytes; the second copies
// colour codes, turns characters into codes of the code page and counts what will be visible.
// `name` stands at the head of the faults.
std::optional<std::string> load_farewell(std::string_view text, const std::string& name,
                                         ScreenReport& report, int code_page,
                                         const BrandOptions& options) {
    const std::size_t faults = report.faults.size();
    const auto fault = [&](std::size_t column, const std::string& message) {
        report.faults.push_back(name + ":1:" + std::to_string(column) + ": " + message);
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < text.size();) {
        const format::Utf8Character character = format::decode_utf8(bytes, text.size(), at);
        // Invalid UTF-8 ends the work at once, unlike the later faults, since no character length
        // is known from which to go on.
        if (character.code_point < 0) {
            fault(points.size() + 1, "the text is not valid UTF-8 here");
            return std::nullopt;
        }
        points.push_back(static_cast<char32_t>(character.code_point));
        at += character.length;
    }
    std::string line;
    int shown = 0;
    for (std::size_t at = 0; at < points.size(); ++at) {
        const char32_t point = points[at];
        if (point == '|') {
            // Both digits must lie within the text, so a | with fewer than two characters after it
            // is a fault and nothing past the end is read.
            const bool digits = at + 2 < points.size() && points[at + 1] >= '0' &&
                                points[at + 1] <= '9' && points[at + 2] >= '0' &&
                                points[at + 2] <= '9';
            // "|15Bye" gives 1 * 10 + 5 = 15 and is kept; "|17" is above the highest code and is
            // refused.
            const int value =
                digits ? static_cast<int>((points[at + 1] - '0') * 10 + (points[at + 2] - '0')) : 0;
            if (!digits || value > kHighestPipeCode) {
                fault(at + 1,
                      "a | starts a colour code, two digits 00-15 for the colour of what follows "
                      "(16 for blinking); a | itself cannot be shown");
                // Steps over the two places where the digits belong, so that "||" gives one fault
                // and not another for its second bar.
                at += 2;
                continue;
            }
            // The code is stored as its three ASCII characters and adds nothing to `shown`, since
            // it takes no column on the screen.
            line += static_cast<char>('|');
            line += static_cast<char>(points[at + 1]);
            line += static_cast<char>(points[at + 2]);
            at += 2;
            continue;
        }
        const int code = format::unicode_to_code_page(code_page, point);
        const bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
        // Characters the code page lacks get a second chance through parse_text, which may put
        // others in their place. Control characters are kept from it, because they could be read
        // there as the layout of a text rather than as characters.
        if (code <= 0 && !control) {
            // Taken in as the text takes it in, with its options and its
            // message.
            std::string character;
            format::append_utf8(character, point);
            text::IntakeOptions intake;
            intake.ascii_punctuation = options.ascii_punctuation;
            intake.fold = options.fold;
            intake.code_page = code_page;
            const text::ParsedText taken = text::parse_text(character, intake);
            if (!taken.ok() || taken.line_count() != 1) {
                fault(at + 1, taken.ok() ? doxcrunch::describe(point) + " cannot be shown"
                                         : taken.errors.front().message);
                continue;
            }
            line += taken.line(0);
            // One character may be replaced by several, so the width grows by the length of the
            // replacement and not by one.
            shown += static_cast<int>(taken.line(0).size());
            continue;
        }
        // Only control characters without a code reach this fault; the other missing ones were
        // dealt with above.
        if (code <= 0) {
            fault(at + 1, doxcrunch::describe(point) + " cannot be shown: code page " +
                              std::to_string(code_page) + " has no such character");
            continue;
        }
        line += static_cast<char>(code);
        ++shown;
    }
    // Width and size are separate limits: 80 characters with ten colour codes fill one row exactly
    // but take 80 + 10 * 3 = 110 bytes.
    if (shown > kFarewellColumns) {
        fault(1, "the farewell line shows " + std::to_string(shown) +
                     " characters; it must fit one row of 80");
    }
    // One byte of the capacity stays out of the line's reach, so the longest line allowed is
    // kFarewellCapacity - 1 bytes, as the message says.
    if (line.size() + 1 > format::kFarewellCapacity) {
        fault(1, "the farewell line takes " + std::to_string(line.size()) +
                     " bytes with its colour codes; a reader holds at most " +
                     std::to_string(format::kFarewellCapacity - 1));
    }
    if (report.faults.size() != faults) {
        return std::nullopt;
    }
    return line;
}

// Works on its own copy of the stored screens, so the caller's set stays as it was when nothing
// comes back. The steps go on after a fault in an earlier one, so that a single run reports on all
// the screens and lines; the count at the end decides for the whole set.
std::optional<format::StoredScreens> replace_screens(format::StoredScreens stored,
                                                     const BrandOptions& options,
                                                     ScreenReport& report, int code_page) {
    const std::size_t faults = report.faults.size();
    // What the reader keeps of its own goes into the new code page; what
    // the options give is read in it.
    if (code_page != stored.code_page) {
        // A screen the options replace is not moved, as its characters are about to go and a fault
        // about one of them would refuse the set for nothing.
        if (options.menu.empty()) {
            if (auto menu = recode_image(stored.menu, stored.code_page, code_page,
                                         "the reader's menu", report)) {
                stored.menu = std::move(*menu);
            }
        }
        if (options.closing.empty()) {
            if (auto closing = recode_image(stored.closing, stored.code_page, code_page,
                                            "the reader's closing screen", report)) {
                stored.closing = std::move(*closing);
            }
        }
        if (!options.farewell) {
            if (auto farewell =
                    recode_farewell(stored.farewell, stored.code_page, code_page, report)) {
                stored.farewell = std::move(*farewell);
            }
        }
    }
    // Set only after the moves above, which read the old number from here. From this line on, the
    // number is the one the loaded screens are made for.
    stored.code_page = code_page;
    if (!options.menu.empty()) {
        if (auto menu = read_screen(options.menu, ScreenRole::menu, code_page, report)) {
            stored.menu = std::move(*menu);
        }
    }
    if (!options.closing.empty()) {
        if (auto closing = read_screen(options.closing, ScreenRole::closing, code_page, report)) {
            stored.closing = std::move(*closing);
        }
    }
    if (options.farewell) {
        if (auto farewell =
                load_farewell(*options.farewell, "--farewell", report, code_page, options)) {
            stored.farewell = std::move(*farewell);
        }
    }
    // Needs no move between code pages, since load_export_error admits printable ASCII only.
    if (options.export_error) {
        if (auto line = load_export_error(*options.export_error, report)) {
            stored.export_error = std::move(*line);
        }
    }
    // Given back whole or not at all: after a fault the copy may hold some parts in the new code
    // page and others still in the old one.
    if (report.faults.size() != faults) {
        return std::nullopt;
    }
    return stored;
}

std::optional<std::string> load_export_error(std::string_view text, ScreenReport& report) {
    const auto printable = [](char c) { return c >= ' ' && c <= '~'; };
    // Looks at bytes, so a letter beyond ASCII is refused at its first UTF-8 byte. With ASCII
    // alone, bytes and columns are the same number, and size() can be held against the column
    // limit.
    const auto bad = std::find_if_not(text.begin(), text.end(), printable);
    if (text.empty() || text.size() > format::kMaxExportErrorColumns || bad != text.end()) {
        // An unprintable character is named before a wrong length, so a line with both faults gets
        // the column. An empty line gets the general message without an addition.
        std::string where;
        if (bad != text.end()) {
            where = " (column " + std::to_string(bad - text.begin() + 1) + " is not)";
        } else if (!text.empty()) {
            where = " (it has " + std::to_string(text.size()) + ")";
        }
        report.faults.push_back(
            "--export-error: the line takes 1 to 79 characters of printable ASCII, since the "
            "reader writes it to any terminal as it ends" +
            where);
        return std::nullopt;
    }
    return std::string(text);
}

// Writes the area as a C++ source together with its digest. Both come from the same bytes, so the
// constant matches the array it stands beside; a change to one by hand would part them.
std::string screens_area_source(std::span<const std::uint8_t> area) {
    std::string out =
        "// Generated by doxpack: the reserved screens area, with the opening menu,\n"
        "// the closing screen and the farewell line. Edit their sources in data/,\n"
        "// not this file.\n"
        "#include \"format/screens_area.h\"\n"
        "\n"
        "namespace format {\n"
        "\n"
        "ScreensArea g_screens_area = {{";
    char digest[32];
    std::snprintf(digest, sizeof digest, "0x%016llx",
                  static_cast<unsigned long long>(format::screens_digest(area)));
    // Room for "0xff," and the closing zero, six bytes in all; the digest above needs 2 + 16 + 1 =
    // 19 of its 32.
    char hex[8];
    for (std::size_t at = 0; at < area.size(); ++at) {
        std::snprintf(hex, sizeof hex, "0x%02x,", area[at]);
        // Sixteen bytes go on a line, and index 0 opens the first one, so the data starts below
        // the opening braces.
        out += at % 16 == 0 ? "\n    " : " ";
        out += hex;
    }
    out += "\n}};\n\nconst std::uint64_t kStockScreensDigest = ";
    out += digest;
    out +=
        ";\n"
        "\n"
        "}  // namespace format\n";
    return out;
}

// Decodes the stored screens and writes them as sources in the code page they are stored in, with
// the two lines as text. An empty export error stays empty without a newline, so that having none
// can be told from a blank line.
ExtractedScreens extract_screens(const format::StoredScreens& stored) {
    return {doxcrunch::write_source(format::decode(stored.menu), stored.code_page),
            doxcrunch::write_source(format::decode(stored.closing), stored.code_page),
            text::lines_to_utf8({stored.farewell}, stored.code_page),
            stored.export_error.empty() ? "" : stored.export_error + "\n"};
}

// Does the work of extract_screens with the two screens as ANSI art. That encoding can fail, so it
// has an error to give; one screen that fails withholds the whole set.
std::optional<ExtractedScreens> extract_screens_ansi(const format::StoredScreens& stored,
                                                     std::string& error) {
    ExtractedScreens screens;
    // Each entry ties a stored image to the member that takes its ANSI form and to the file name
    // used in an error. Pointers are held, so the loop writes straight into `screens`.
    for (const auto& [bytes, into, name] :
         {std::tuple{&stored.menu, &screens.menu, kMenuAnsiFile},
          std::tuple{&stored.closing, &screens.closing, kClosingAnsiFile}}) {
        const std::string title = name == kMenuAnsiFile ? "menu" : "closing screen";
        const format::EncodedArt art =
            format::encode_ansi(format::decode(*bytes), title, stored.code_page);
        // Empty bytes are the sign of failure here, and the reason is then in art.fault.
        if (art.bytes.empty()) {
            error = std::string(name) + ": " + art.fault.text();
            return std::nullopt;
        }
        into->assign(art.bytes.begin(), art.bytes.end());
    }
    screens.farewell = text::lines_to_utf8({stored.farewell}, stored.code_page);
    screens.export_error = stored.export_error.empty() ? "" : stored.export_error + "\n";
    return screens;
}

// Adds up the characters of the screens the packed reader would show: for each, the file given by
// the options or else the stored one. Nothing is reported from here, and `counts` is added to, not
// cleared.
void count_screen_characters(const format::StoredScreens& stored, const BrandOptions& options,
                             text::CharacterCounts& counts) {
    for (const auto& [path, image] :
         {std::pair{&options.menu, &stored.menu}, std::pair{&options.closing, &stored.closing}}) {
        if (path->empty()) {
            count_stored(*image, stored.code_page, true, counts);
            continue;
        }
        std::string error;
        // The error is dropped on purpose: read_screen reads the same path again and puts the
        // failure in its report.
        const auto bytes = files::read_limited(*path, kMaxScreenFileBytes, "", error);
        // A crunched image is bytes, not characters as written: it counts
        // for no code page. A file that cannot be read is reported later.
        if (bytes && (!has_control_bytes(*bytes) || has_characters_section(*bytes))) {
            // Only the rows of the characters: section are counted, so the other sections of the
            // source add nothing.
            text::count_characters(source_rows(*bytes), counts);
        }
    }
    if (options.farewell) {
        // A farewell given by the options is still UTF-8 as typed, while the stored one below is
        // in the reader's code page, so the two need different counting.
        text::count_characters(*options.farewell, counts);
    } else {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(stored.farewell.data());
        count_stored({bytes, stored.farewell.size()}, stored.code_page, false, counts);
    }
}

}  // namespace doxpack
