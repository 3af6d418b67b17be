/*
 * Turns a text description of a screen into a screen image and writes an image back as such text.
 * Reading runs in two passes: each line first fills a grid of character codes, a grid of colour
 * symbols or the legend, and only after the last line are the grids joined cell by cell, because
 * the legend may follow the colours that use it. Faults gather in one list throughout, so reading
 * goes on past a bad line, and any entry in that list means no image is returned. Writing gives
 * each colour attribute in use a symbol before it prints the three sections, with symbols the
 * reader accepts.
 */
#include "tools/doxcrunch/screen_source.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "format/code_page.h"
#include "format/cp437.h"
#include "text/unicode_names.h"

namespace doxcrunch {

// write_source puts this text at the top of what it writes, so each line must begin with #:
// parse_line would report any other line standing before the first section name. The limits told
// here (50 faults, 0-15, 0-7) are spelled out by hand and must change together with
// kMaxReportedFaults and LegendColourReader.
const char* const kSourceFormat =
    "# A screen source for doxcrunch: one 80 x 25 text screen, in three sections.\n"
    "#\n"
    "# characters:  25 rows of 80 cells, each row written between two bars,\n"
    "#              |like this|. A cell is a code page 437 glyph in UTF-8\n"
    "#              (letters, \u2588 \u2580 \u2584 \u258c \u2590, \u2591 \u2592 \u2593, "
    "\u2500 \u2502 \u253c, \u263a ...); \u2400 stands for\n"
    "#              character 0 and a no-break space for character 255. A\n"
    "#              shorter row goes on in spaces up to its 80th cell.\n"
    "# colours:     25 rows of 80 cells in the same layout: each cell is the\n"
    "#              legend symbol of the colours of the character above it, or\n"
    "#              . for a cell the image leaves unwritten (the screen keeps\n"
    "#              what it held; its character must be a space). Unwritten\n"
    "#              cells can only end a row: the crunched format has no code\n"
    "#              that skips a cell, only one that goes to the next row.\n"
    "#              A cell past the end of a shorter row is light grey on\n"
    "#              black (7 on 0), or unwritten after a . and a space; a\n"
    "#              source without colours is light grey on black throughout.\n"
    "# legend:      one line per symbol:  SYMBOL = FOREGROUND on BACKGROUND\n"
    "#              with an optional word blink after it. A symbol is one\n"
    "#              character other than a space, . # or |. Foregrounds 0-15,\n"
    "#              backgrounds 0-7: 0 black, 1 blue, 2 green, 3 cyan, 4 red,\n"
    "#              5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 light blue,\n"
    "#              10 light green, 11 light cyan, 12 light red, 13 light\n"
    "#              magenta, 14 yellow, 15 white.\n"
    "# Blank lines and lines that begin with # are comments; so is the rest of a\n"
    "# legend line from a #. A section begins at its name alone on a line.\n"
    "# Every faulty line is told as FILE:LINE:COLUMN: fault (the first 50).\n";

namespace {

constexpr char32_t kNullSymbol = 0x2400;  // SYMBOL FOR NULL, shown for character 0
constexpr char32_t kNoBreakSpace = 0xA0;  // character 255, a blank like the space
// The full stop is refused as a legend symbol, so in the colours grid it has this one meaning.
constexpr char32_t kUnwritten = '.';
// The colour of a cell a short colours row leaves out: none, so light
// grey on black.
constexpr char32_t kNoSymbol = 0xFFFFFFFF;
// The low four bits hold the foreground and bits 4-6 the background: 7 on 0.
constexpr std::uint8_t kDefaultAttribute = 0x07;

// One line of the source as code points, each with its 1-based column.
struct DecodedLine {
    // When bad_column is set these are only the characters before the bad byte, so callers test
    // bad_column first.
    std::vector<char32_t> code_points;
    int bad_column = 0;  // the column of a byte that is not UTF-8, or 0
};

DecodedLine decode_utf8(std::string_view line) {
    DecodedLine out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    for (std::size_t i = 0; i < line.size();) {
        const format::Utf8Character character = format::decode_utf8(bytes, line.size(), i);
        if (character.code_point < 0) {
            // Columns count characters: if the bad byte follows a bar and two glyphs of three
            // bytes each, three code points are held and the column is 4, not 8.
            out.bad_column = static_cast<int>(out.code_points.size()) + 1;
            return out;
        }
        out.code_points.push_back(static_cast<char32_t>(character.code_point));
        i += character.length;
    }
    return out;
}

// kRepeated: a section given a second time, whose lines are skipped once
// that is told.
enum class Section { kNone, kCharacters, kColours, kLegend, kRepeated };

// The line is where the symbol was defined, kept for the message about a second definition.
struct Colours {
    std::uint8_t attribute = 0;
    int line = 0;
};

// The rest of a legend line after its symbol, in ASCII: " = FOREGROUND on
// BACKGROUND", then an optional word blink.
class LegendColourReader {
  public:
    // Keeps a reference, so the code points must outlive the reader.
    explicit LegendColourReader(const std::vector<char32_t>& points) : points_(points) {}

    // The colour attribute the line gives; or nothing, with the fault and
    // its column kept.
    std::optional<std::uint8_t> read() {
        // Goes left to right through the line and stops at the first fault. Blanks around = are
        // optional, so "a=7 on 1" reads like "a = 7 on 1", but the words need blanks between them.
        skip_blanks();
        if (at_ >= points_.size() || points_[at_] != '=') {
            return fail(column(), "expected = after the symbol" + std::string(kUsage));
        }
        ++at_;
        int foreground = 0;
        int background = 0;
        if (!number(15, "foreground", foreground)) {
            return std::nullopt;
        }
        skip_blanks();
        // Taken before word() moves at_, so that the fault points at the start of the wrong word
        // and not behind it.
        const int on_column = column();
        if (word() != "on") {
            return fail(on_column, "expected the word on" + std::string(kUsage));
        }
        if (!number(7, "background", background)) {
            return std::nullopt;
        }
        skip_blanks();
        bool blink = false;
        if (at_ < points_.size()) {
            const int blink_column = column();
            if (word() != "blink") {
                return fail(blink_column, "expected blink or the end of the line");
            }
            blink = true;
            skip_blanks();
            if (at_ < points_.size()) {
                return fail(column(), "expected the end of the line after blink");
            }
        }
        // For "a = 14 on 1 blink" this is 0x0E | 0x10 | 0x80 = 0x9E. The background limit of 7 is
        // what keeps bit 7 free for blink.
        return static_cast<std::uint8_t>(foreground | (background << 4) | (blink ? 0x80 : 0));
    }

    int fault_column() const { return fault_column_; }
    const std::string& fault() const { return fault_; }

  private:
    static constexpr const char* kUsage = "; a legend line reads SYMBOL = FOREGROUND on BACKGROUND";

    // Returns nullopt so that read() can record the fault and leave in one statement; number()
    // calls it for the record alone and returns false itself.
    std::nullopt_t fail(int column, std::string message) {
        fault_column_ = column;
        fault_ = std::move(message);
        return std::nullopt;
    }

    void skip_blanks() {
        while (at_ < points_.size() && (points_[at_] == ' ' || points_[at_] == '\t')) {
            ++at_;
        }
    }

    int column() const { return static_cast<int>(at_) + 1; }

    std::string word() {
        std::string text;
        // Stops at a blank, a control character or anything beyond ASCII. Digits and letters are
        // not split: "7on" is one word, which number() then refuses.
        while (at_ < points_.size() && points_[at_] > ' ' && points_[at_] < 0x7F) {
            text.push_back(static_cast<char>(points_[at_++]));
        }
        return text;
    }

    // A number from 0 to `highest`, after any blanks.
    bool number(int highest, const char* what, int& value) {
        skip_blanks();
        const int where = column();
        const std::string text = word();
        // The limit of two digits lets std::stoi neither throw nor overflow. "07" is accepted as
        // 7; "16" gets past this test and fails the range test below, while "100" is already
        // refused here.
        if (text.empty() || text.size() > 2 ||
            text.find_first_not_of("0123456789") != std::string::npos) {
            fail(where,
                 std::string("expected the ") + what + " 0-" + std::to_string(highest) + kUsage);
            return false;
        }
        value = std::stoi(text);
        if (value > highest) {
            fail(where, std::string(what) + " " + text + " is not in 0-" + std::to_string(highest));
            return false;
        }
        return true;
    }

    const std::vector<char32_t>& points_;
    std::size_t at_ = 1;  // the symbol comes first
    int fault_column_ = 0;
    std::string fault_;
};

// Holds the state of one source. parse() does not reset it, so each source needs a new Parser.
class Parser {
  public:
    // The file name and the fault list are kept by reference and must outlive the parser. The list
    // has to come in empty, since parse() takes any entry in it as a fault of this source.
    Parser(const std::string& file, SourceFaults& faults, int code_page)
        : file_(file), faults_(faults), code_page_(code_page) {}

    std::optional<format::ScreenImage> parse(std::string_view source) {
        int line_number = 0;
        std::size_t start = 0;
        // A last line without a line feed is still read, and a final line feed starts no further
        // line. The carriage return of a CR LF ending is removed below, so that a row still ends
        // with its bar.
        while (start < source.size()) {
            std::size_t end = source.find('\n', start);
            if (end == std::string_view::npos) {
                end = source.size();
            }
            std::string_view line = source.substr(start, end - start);
            start = end + 1;
            ++line_number;
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            // A faulty line is told and the next one read, so that every
            // fault of the source is found in one run.
            parse_line(line, line_number);
        }
        // The last section has no section name after it to close it, so it is closed here. Its
        // fault is placed on the line after the last one read.
        if (!close_section(line_number + 1)) {
            sections_complete_ = false;
        }
        // Without colours every cell is light grey on black; colours
        // need their legend.
        if (!seen_characters_ || (seen_colours_ && !seen_legend_)) {
            fail(line_number + 1, 1,
                 std::string("the source has no ") +
                     (seen_characters_ ? "legend:" : "characters:") + " section");
            sections_complete_ = false;
        }
        // The build runs even when single lines were faulty, because it finds further faults in
        // the good rows. An image made that way has gaps, and the test of the fault list below
        // discards it.
        std::optional<format::ScreenImage> image;
        if (sections_complete_) {
            image = build();
        }
        // Each place that clears sections_complete_ goes with a recorded fault, so an empty list
        // means that build() ran and an image is there.
        if (faults_.errors.empty()) {
            return image;
        }
        // In the order of the source, the first 50 of them.
        std::stable_sort(faults_.errors.begin(), faults_.errors.end(),
                         [](const SourceError& a, const SourceError& b) {
                             return std::pair{a.line, a.column} < std::pair{b.line, b.column};
                         });
        // With 60 faults the first 50 in source order stay and unreported becomes 10. Cutting
        // before the sort would drop early lines, since build() adds its faults after those of the
        // whole first pass.
        if (faults_.errors.size() > kMaxReportedFaults) {
            faults_.unreported = faults_.errors.size() - kMaxReportedFaults;
            faults_.errors.resize(kMaxReportedFaults);
        }
        return std::nullopt;
    }

    RowLines row_lines() const {
        RowLines lines{};
        for (std::size_t row = 0; row < lines.size(); ++row) {
            // The cells of a row all carry the same line, so the first one stands for the row. The
            // lines are complete only after a parse that gave an image; a row never read has 0.
            lines[row] = lines_[0][row * format::kColumns];
        }
        return lines;
    }

  private:
    std::nullopt_t fail(int line, int column, std::string message) {
        faults_.errors.push_back(SourceError{file_, line, column, std::move(message)});
        return std::nullopt;
    }

    bool parse_line(std::string_view line, int line_number) {
        std::string_view trimmed = line;
        // Only trailing blanks go. Leading ones count, so an indented section name is not
        // recognised, and columns still match the source line.
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
            trimmed.remove_suffix(1);
        }
        // This comes before the test for a bar, or the rows of the repeated section would be
        // reported one by one as standing outside a grid. Section names pass through, so that the
        // next one ends the skipping.
        if (section_ == Section::kRepeated && !trimmed.empty() && trimmed.front() != '#' &&
            trimmed != "characters:" && trimmed != "colours:" && trimmed != "colors:" &&
            trimmed != "legend:") {
            return false;
        }
        // The bar is tested before anything else, whatever the section: a legend line that begins
        // with | is taken as a misplaced row.
        if (!trimmed.empty() && trimmed.front() == '|') {
            return parse_row(trimmed, line_number);
        }
        if (trimmed.empty() || trimmed.front() == '#') {
            return true;
        }
        Section next = Section::kNone;
        bool* seen = nullptr;
        if (trimmed == "characters:") {
            next = Section::kCharacters;
            seen = &seen_characters_;
        } else if (trimmed == "colours:" || trimmed == "colors:") {
            next = Section::kColours;
            seen = &seen_colours_;
        } else if (trimmed == "legend:") {
            next = Section::kLegend;
            seen = &seen_legend_;
        }
        if (next != Section::kNone) {
            // Must run before section_, section_line_ and rows_ change, since it judges the
            // section that is ending by them.
            if (!close_section(line_number)) {
                sections_complete_ = false;
            }
            if (*seen) {
                fail(line_number, 1, "a second " + std::string(trimmed) + " section");
                sections_complete_ = false;
                section_ = Section::kRepeated;
                return false;
            }
            *seen = true;
            section_ = next;
            section_line_ = line_number;
            rows_ = 0;
            return true;
        }
        if (section_ == Section::kLegend) {
            return parse_legend(trimmed, line_number);
        }
        fail(line_number, 1,
             "expected a row between bars, a section name (characters:, colours:, legend:) "
             "or a comment");
        return false;
    }

    // A grid section must hold all 25 rows before the next one begins.
    bool close_section(int line_number) {
        if ((section_ == Section::kCharacters || section_ == Section::kColours) &&
            rows_ < format::kRows) {
            fail(line_number, 1,
                 std::string(section_ == Section::kCharacters ? "characters:" : "colours:") +
                     " holds " + std::to_string(rows_) + " rows from line " +
                     std::to_string(section_line_) + "; a screen has 25");
            return false;
        }
        return true;
    }

    bool parse_row(std::string_view line, int line_number) {
        if (section_ != Section::kCharacters && section_ != Section::kColours) {
            fail(line_number, 1, "a row outside the characters: and colours: sections");
            return false;
        }
        if (rows_ >= format::kRows) {
            // Told once: the rows after it are as many again.
            if (rows_++ == format::kRows) {
                fail(line_number, 1, "a 26th row; a screen has 25");
            }
            sections_complete_ = false;
            return false;
        }
        // The row is counted before it is checked, so a faulty row keeps its place and the rows
        // after it still line up with those of the other grid.
        const int row = rows_++;
        const int layer = section_ == Section::kCharacters ? 0 : 1;
        for (int column = 0; column < format::kColumns; ++column) {
            // Stored per cell so that build_row can find the line in either grid with the index it
            // uses for the cell.
            lines_[layer][row * format::kColumns + column] = line_number;
        }
        const DecodedLine decoded = decode_utf8(line);
        const auto& points = decoded.code_points;
        if (decoded.bad_column != 0) {
            fail(line_number, decoded.bad_column, "the line is not valid UTF-8 here");
        } else if (points.size() < 2 || points.back() != '|') {
            fail(line_number, static_cast<int>(points.size()) + 1,
                 "the row does not end with a bar |");
        } else if (points.size() - 2 > format::kColumns) {
            // The opening bar is column 1 and the 80 cells are columns 2-81, so 82 is the first
            // cell too many.
            fail(line_number, format::kColumns + 2,
                 "the row holds " + std::to_string(points.size() - 2) +
                     " cells between its bars; a row holds 80");
        } else {
            return read_cells(points, row, line_number);
        }
        // Marks the row so that build() skips it and does not report cells that were never filled
        // in.
        faulty_rows_[layer][row] = true;
        return false;
    }

    // The cells of one row; those a short row leaves out are spaces, and
    // have no colour symbol: light grey on black.
    bool read_cells(const std::vector<char32_t>& points, int row, int line_number) {
        // The size without the two bars; parse_row has made sure that it lies in 0-80.
        const int given = static_cast<int>(points.size()) - 2;
        for (int column = 0; column < format::kColumns; ++column) {
            const char32_t point =
                column < given ? points[static_cast<std::size_t>(column) + 1] : kNoSymbol;
            const int index = row * format::kColumns + column;
            if (section_ == Section::kCharacters) {
                // kNoSymbol lies beyond the Unicode range, so no decoded character can be mistaken
                // for a cell the row left out.
                int code = point == kNullSymbol ? 0
                           : point == kNoSymbol ? ' '
                                                : format::unicode_to_code_page(code_page_, point);
                if (code < 0) {
                    // The fault column is two more than the index: one for the opening bar and one
                    // for counting from 1. Cell 0 is column 2.
                    fail(line_number, column + 2,
                         describe(point) + " is not a code page " + std::to_string(code_page_) +
                             " character");
                    faulty_rows_[0][row] = true;
                    return false;
                }
                characters_[index] = static_cast<std::uint8_t>(code);
            } else {
                // Stored unchecked, since the legend may not have been read yet; build_row looks
                // the symbol up. A space typed between the bars is not a left-out cell: it is
                // looked up too, and no legend can hold it.
                colour_symbols_[index] = point;
            }
        }
        return true;
    }

    bool parse_legend(std::string_view line, int line_number) {
        const std::size_t hash = line.find('#');
        // The line cannot begin with #, because parse_line has taken such lines as comments.
        // Something is therefore left before the hash, and points.front() below has an element
        // once the UTF-8 test has passed.
        if (hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const DecodedLine decoded = decode_utf8(line);
        if (decoded.bad_column != 0) {
            fail(line_number, decoded.bad_column, "the line is not valid UTF-8 here");
            return false;
        }
        const std::vector<char32_t>& points = decoded.code_points;
        const char32_t symbol = points.front();
        // A space covers an indented legend line as well, whose first character is the blank and
        // not the symbol meant.
        if (symbol <= ' ' || symbol == kUnwritten || symbol == '|' || symbol == 0x7F ||
            symbol == kNoBreakSpace || (symbol >= 0x80 && symbol < 0xA0)) {
            fail(line_number, 1, describe(symbol) + " cannot be a legend symbol");
            return false;
        }
        LegendColourReader colours(points);
        const std::optional<std::uint8_t> attribute = colours.read();
        if (!attribute) {
            fail(line_number, colours.fault_column(), colours.fault());
            // Its cells are not told again as lacking a legend entry.
            broken_symbols_.insert(symbol);
            return false;
        }
        const auto known = legend_.find(symbol);
        // The first definition stays in force, so cells with this symbol are still checked against
        // it.
        if (known != legend_.end()) {
            fail(line_number, 1,
                 describe(symbol) + " is already in the legend at line " +
                     std::to_string(known->second.line));
            return false;
        }
        legend_[symbol] = Colours{*attribute, line_number};
        return true;
    }

    // Put the layers together once every section and the legend are known.
    // Each row's first fault is told, and the rows after it are still
    // read.
    std::optional<format::ScreenImage> build() {
        format::ScreenImage image;
        for (int row = 0; row < format::kRows; ++row) {
            // One bad grid is enough to skip the row: its cells could not be matched with the
            // other grid without follow-on faults.
            if (faulty_rows_[0][row] || faulty_rows_[1][row]) {
                continue;
            }
            build_row(image, row);
        }
        return image;
    }

    void build_row(format::ScreenImage& image, int row) {
        // The column of the first unwritten cell, or -1. Once it is set, any written cell in the
        // row is a fault.
        int first_unwritten = -1;
        for (int column = 0; column < format::kColumns; ++column) {
            const int index = row * format::kColumns + column;
            // Stays 0 without a colours section, but then no cell has a symbol and none is
            // unwritten, so no message below comes to use it.
            const int line = lines_[1][index];
            const char32_t symbol = seen_colours_ ? colour_symbols_[index] : kNoSymbol;
            // A short colours row that ends in unwritten cells leaves the
            // spaces after it unwritten too.
            const bool left_out = symbol == kNoSymbol && first_unwritten >= 0;
            if (symbol == kUnwritten || (left_out && characters_[index] == ' ')) {
                // Only code 32 counts as a space here. Codes 0 and 255 may look just as blank, but
                // the image would lose them, so they are faults.
                if (characters_[index] != ' ') {
                    fail(lines_[0][index], column + 2,
                         describe(format::code_page_glyph(code_page_, characters_[index])) +
                             " lies in a cell marked unwritten (.) in the colours at line " +
                             std::to_string(line));
                    return;
                }
                if (first_unwritten < 0) {
                    first_unwritten = column;
                }
                continue;
            }
            std::uint8_t attribute = kDefaultAttribute;
            if (symbol != kNoSymbol) {
                const auto colours = legend_.find(symbol);
                if (colours == legend_.end()) {
                    // The row is given up either way. For a symbol whose legend line was faulty
                    // that line has already been reported, and repeating it for each row would
                    // bury the cause.
                    if (broken_symbols_.count(symbol) == 0) {
                        fail(line, column + 2, describe(symbol) + " is not in the legend");
                    }
                    return;
                }
                attribute = colours->second.attribute;
            }
            // With characters "|H  X|" and colours "|a.|", index 1 is unwritten and index 2, a
            // left-out space, follows it. The X at index 3 has no symbol and is not a space, so it
            // would be written in the default colour and ends up here: column 5 of the colours
            // line, after the unwritten cell of column 2.
            if (first_unwritten >= 0) {
                fail(line, column + 2,
                     "a written cell after the unwritten cell of column " +
                         std::to_string(first_unwritten + 1) +
                         "; unwritten cells can only end a row, since the crunched format "
                         "cannot skip a cell");
                return;
            }
            // Only written cells are stored; the others keep the state in which the image was
            // created.
            image.cells[index] = format::Cell{true, characters_[index], attribute};
        }
    }

    const std::string& file_;
    SourceFaults& faults_;
    // False when a section lacks rows or is given twice: the grids do not
    // line up, so the cells are not checked.
    bool sections_complete_ = true;
    // Indexed by grid, characters 0 and colours 1, and then by row.
    std::array<std::array<bool, format::kRows>, 2> faulty_rows_{};
    std::set<char32_t> broken_symbols_;
    int code_page_;
    Section section_ = Section::kNone;
    int section_line_ = 0;
    int rows_ = 0;
    bool seen_characters_ = false;
    bool seen_colours_ = false;
    bool seen_legend_ = false;
    std::array<std::uint8_t, format::kCells> characters_{};
    // Meaningful only when seen_colours_ is set; build_row uses kNoSymbol for each cell otherwise.
    std::array<char32_t, format::kCells> colour_symbols_{};
    // The source line of each cell, in the characters (0) and colours (1).
    std::array<std::array<int, format::kCells>, 2> lines_{};
    std::map<char32_t, Colours> legend_;
};

// Symbols for the colours that are not on black: letters and signs first,
// then Latin letters with accents; enough for all 256 attributes.
std::vector<char32_t> spare_symbols() {
    std::vector<char32_t> symbols;
    // Left out are the digits and A-F, which write_source uses for colours on black, and the
    // characters parse_legend refuses. The equals sign can be a symbol: "= = 1 on 2" reads well
    // because LegendColourReader starts after the first character.
    for (char32_t c : std::u32string_view(U"ghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZabcdef"
                                          U"!$%&*+-/:;<=>?@^_~")) {
        symbols.push_back(c);
    }
    // These are 398 more after the 64 above. At most 240 attributes are not on plain black, so
    // write_source cannot run past the end. The two code points skipped are the multiplication and
    // division signs, which are not letters.
    for (char32_t c = 0xC0; c < 0x250; ++c) {
        if (c != 0xD7 && c != 0xF7) {
            symbols.push_back(c);
        }
    }
    return symbols;
}

}  // namespace

std::string describe(char32_t code_point) {
    char hex[16];
    // At least four hex digits, more where needed: "U+0023" but "U+1F600". Even a full 32-bit
    // value fits the buffer.
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code_point));
    // A control character in a message would act on the terminal (ESC
    // starts a sequence), and a direction override or separator would turn
    // or break the line: those are named, as the text intake names them.
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
    const bool invisible = (code_point >= 0x2028 && code_point <= 0x202E) ||
                           (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0x200E ||
                           code_point == 0x200F || code_point == 0x061C;
    if (control || invisible) {
        std::string out =
            std::string(control ? "control character " : "invisible character ") + hex;
        // Where no name is known, the code point alone has to do.
        if (const auto name = text::unicode_name(code_point)) {
            out += " ";
            out += *name;
        }
        return out;
    }
    std::string out = "'";
    format::append_utf8(out, code_point);
    return out + "' (" + hex + ")";
}

std::string SourceError::text() const {
    return files::shown_path(file) + ":" + std::to_string(line) + ":" + std::to_string(column) +
           ": " + message;
}

std::optional<format::ScreenImage> parse_source(std::string_view source, const std::string& file,
                                                SourceFaults& faults, RowLines* row_lines,
                                                int code_page) {
    Parser parser(file, faults, code_page);
    auto image = parser.parse(source);
    // On failure *row_lines is left as the caller had it.
    if (image && row_lines != nullptr) {
        *row_lines = parser.row_lines();
    }
    return image;
}

std::optional<format::ScreenImage> parse_source(std::string_view source, const std::string& file,
                                                SourceError& error, RowLines* row_lines,
                                                int code_page) {
    SourceFaults faults;
    auto image = parse_source(source, file, faults, row_lines, code_page);
    if (!image) {
        // front() is valid because parse() returns no image only with a fault on record, and after
        // its sort the first entry is the earliest in the source.
        error = faults.errors.front();
    }
    return image;
}

std::vector<std::string> SourceFaults::lines() const {
    std::vector<std::string> out;
    for (const SourceError& error : errors) {
        out.push_back(error.text());
    }
    // 60 faults thus give 51 lines, the last of them telling of 10 more.
    if (unreported > 0 && !errors.empty()) {
        out.push_back(errors.front().file + ": " + std::to_string(unreported) + " more faults");
    }
    return out;
}

// For the text to be read back, unwritten cells may only end a row of the image, since build_row
// refuses a written cell after one.
std::string write_source(const format::ScreenImage& image, int code_page) {
    std::map<std::uint8_t, char32_t> symbols;
    const std::vector<char32_t> spares = spare_symbols();
    std::size_t next_spare = 0;
    for (const format::Cell& cell : image.cells) {
        // Unwritten cells are passed over, so an attribute found only in them takes no symbol and
        // no legend line.
        if (!cell.written || symbols.count(cell.attribute) != 0) {
            continue;
        }
        if (cell.attribute < 16) {
            // Attributes below 16 have background 0 and no blink, so one hex digit names them:
            // 0x0A gets A. The first other attribute met, say 0x1E, gets g.
            symbols[cell.attribute] = static_cast<char32_t>("0123456789ABCDEF"[cell.attribute]);
        } else {
            symbols[cell.attribute] = spares[next_spare++];
        }
    }
    std::string out = kSourceFormat;
    out += "\ncharacters:\n";
    for (int row = 1; row <= format::kRows; ++row) {
        out += '|';
        for (int column = 1; column <= format::kColumns; ++column) {
            const format::Cell& cell = image.at(column, row);
            char32_t glyph = format::code_page_glyph(code_page, cell.character);
            if (cell.character == 0) {
                glyph = kNullSymbol;
            } else if (format::code_page_character(code_page, cell.character) == kNoBreakSpace) {
                glyph = kNoBreakSpace;
            }
            // An unwritten cell has to be a space whatever character it holds, or build_row would
            // refuse it under its full stop.
            format::append_utf8(out, cell.written ? glyph : U' ');
        }
        out += "|\n";
    }
    out += "\ncolours:\n";
    for (int row = 1; row <= format::kRows; ++row) {
        out += '|';
        for (int column = 1; column <= format::kColumns; ++column) {
            const format::Cell& cell = image.at(column, row);
            // The first loop gave each written attribute a symbol, so this lookup adds no entry
            // that would then show up in the legend.
            format::append_utf8(out, cell.written ? symbols[cell.attribute] : kUnwritten);
        }
        out += "|\n";
    }
    out += "\nlegend:\n";
    // The map runs in order of attribute, not of symbol. Attribute 0x9E gives "14 on 1 blink"; the
    // mask 7 keeps the blink bit out of the background. With no written cell the heading still
    // stands, which parse() requires beside a colours section.
    for (const auto& [attribute, symbol] : symbols) {
        format::append_utf8(out, symbol);
        out += " = " + std::to_string(attribute & 0x0F) + " on " +
               std::to_string((attribute >> 4) & 7) + ((attribute & 0x80) != 0 ? " blink" : "") +
               "\n";
    }
    return out;
}

}  // namespace doxcrunch
