// Compares a terminal's picture of the screen with the pixel renderer's:
//   capture_check CAPTURE PICTURE.png
// CAPTURE is what `tmux capture-pane -p -e -N` prints for an 80x25 pane
// running doxview with 24-bit colours: 25 lines of UTF-8 glyphs with SGR
// colour changes (which tmux carries from one line to the next). Each cell's
// glyph and colours are turned back into a code page 437 character and an
// attribute, drawn with the renderer and compared with that cell of the
// picture. Prints the cells that disagree; exit status 0 when none do.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "format/cp437.h"
#include "pixels/vga.h"
#include "tools/doxshot/png.h"

namespace {

// Lies outside the palette's 0 to 15 and the byte range 0 to 255, so it cannot be mistaken for a
// colour or a character.
constexpr int kUnknown = -1;

struct CellState {
    int foreground = kUnknown;  // palette index, or kUnknown (default, or not a VGA colour)
    int background = kUnknown;
    bool blink = false;
};

struct CapturedCell {
    int character = kUnknown;  // code page 437 byte
    CellState state;
};

// Only an exact match counts. A colour that is slightly off becomes kUnknown and is later reported
// for its cell instead of being rounded to a neighbour.
int palette_index(int red, int green, int blue) {
    for (int index = 0; index < 16; ++index) {
        const pixels::Rgb colour = pixels::palette_colour(index);
        if (colour.red == red && colour.green == green && colour.blue == blue) {
            return index;
        }
    }
    return kUnknown;
}

// Applies one SGR parameter list ("38;2;255;255;85" and the like).
bool apply_sgr(const std::string& parameters, CellState& state) {
    std::vector<int> values;
    std::istringstream in(parameters);
    std::string part;
    while (std::getline(in, part, ';')) {
        values.push_back(part.empty() ? 0 : std::stoi(part));
    }
    // An empty list, as in ESC[m, means the same as a single 0: reset everything.
    if (values.empty()) {
        values.push_back(0);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int value = values[i];
        if (value == 0) {
            state = CellState{};
        } else if (value == 5) {
            state.blink = true;
        } else if (value == 25) {
            state.blink = false;
        } else if (value == 39) {
            state.foreground = kUnknown;
        } else if (value == 49) {
            state.background = kUnknown;
        } else if ((value == 38 || value == 48) && i + 4 < values.size() && values[i + 1] == 2) {
            // The selector, the 2 and three components make five values. Skipping four here and
            // one in the loop header lands on the next parameter: in "38;2;255;255;85;5" that is
            // the blink at index 5.
            const int index = palette_index(values[i + 2], values[i + 3], values[i + 4]);
            (value == 38 ? state.foreground : state.background) = index;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Appends the cells row by row, so that column c of row r ends up at index r * 80 + c when the
// vector comes in empty. Success means exactly 25 rows of 80 cells; on failure the error names the
// row or the row count, and the cells read so far stay in the vector.
bool parse_capture(const std::string& text, std::vector<CapturedCell>& cells, std::string& error) {
    // Declared outside the row loop because colours set on one line stay in force on the next.
    CellState state;
    std::istringstream lines(text);
    std::string line;
    int row = 0;
    // Lines after the 25th are ignored.
    while (std::getline(lines, line) && row < pixels::kRows) {
        ++row;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
        int column = 0;
        for (std::size_t at = 0; at < line.size();) {
            if (bytes[at] == 0x1B && at + 1 < line.size() && line[at + 1] == '[') {
                const std::size_t end = line.find('m', at + 2);
                if (end == std::string::npos ||
                    !apply_sgr(line.substr(at + 2, end - at - 2), state)) {
                    error = "row " + std::to_string(row) +
                            ": an escape sequence this check does not know";
                    return false;
                }
                at = end + 1;
                continue;
            }
            const format::Utf8Character character = format::decode_utf8(bytes, line.size(), at);
            // A length of 0 would also keep the position from advancing, so the loop could not
            // end.
            if (character.length == 0 || character.code_point < 0) {
                error = "row " + std::to_string(row) + ": not UTF-8";
                return false;
            }
            at += character.length;
            ++column;
            // Checked before the cell is stored, so a row that is too wide adds no more than 80.
            if (column > pixels::kColumns) {
                error = "row " + std::to_string(row) + " is wider than 80 columns";
                return false;
            }
            CapturedCell cell;
            // A glyph without a code page 437 byte gives a negative value, which is not an error
            // here; main reports it for its cell.
            cell.character = format::unicode_to_cp437(static_cast<char32_t>(character.code_point));
            cell.state = state;
            cells.push_back(cell);
        }
        if (column != pixels::kColumns) {
            error = "row " + std::to_string(row) + " has " + std::to_string(column) +
                    " columns, not 80";
            return false;
        }
    }
    if (row != pixels::kRows) {
        error = "the capture has " + std::to_string(row) + " rows, not 25";
        return false;
    }
    return true;
}

}  // namespace

// Exit status 2 is for wrong usage, 1 for input that cannot be used or cells that disagree.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: capture_check CAPTURE PICTURE.png\n";
        return 2;
    }
    // If the file cannot be opened the text is empty, and the parser then reports 0 rows.
    std::ifstream in(argv[1], std::ios::binary);
    const std::string capture((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::vector<CapturedCell> cells;
    std::string error;
    if (!parse_capture(capture, cells, error)) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    const doxshot::Picture picture = doxshot::read_png(argv[2], error);
    // The comparison below computes offsets from the fixed screen size, so a picture of another
    // size must not get that far.
    if (!error.empty() || picture.width != pixels::kWidth || picture.height != pixels::kHeight) {
        std::cerr << argv[2] << ": " << (error.empty() ? "not 640x400" : error) << "\n";
        return 1;
    }
    int differing = 0;
    // Holds one cell at a time, three bytes per pixel, and is drawn over for each cell.
    std::vector<std::uint8_t> drawn(pixels::kCellWidth * pixels::kCellHeight * 3);
    for (int index = 0; index < pixels::kColumns * pixels::kRows; ++index) {
        const int column = index % pixels::kColumns;
        const int row = index / pixels::kColumns;
        const CapturedCell& cell = cells[static_cast<std::size_t>(index)];
        std::string fault;
        // These checks come before drawing because an attribute can only be built from known
        // values. The background has three bits: 8 shifted by 4 would be 0x80, the blink bit.
        if (cell.character < 0) {
            fault = "a glyph code page 437 does not have";
        } else if (cell.state.background == kUnknown || cell.state.background > 7) {
            fault = "a background that is not one of the VGA's eight";
        } else if (cell.state.foreground == kUnknown) {
            fault = "a foreground that is not a VGA colour";
        } else {
            // Foreground 14 on background 4 is 0x4E, and with blink 0xCE.
            const auto attribute =
                static_cast<std::uint8_t>(cell.state.foreground | (cell.state.background << 4) |
                                          (cell.state.blink ? 0x80 : 0));
            pixels::render_cell(static_cast<std::uint8_t>(cell.character), attribute,
                                pixels::BlinkPhase::kOn, drawn.data(), pixels::kCellWidth * 3);
            for (int y = 0; y < pixels::kCellHeight && fault.empty(); ++y) {
                // Byte offset of the cell's pixel line y in the picture. With 8 by 16 cells, the
                // top line of the cell at column 1, row 1 starts at (16 * 640 + 8) * 3 = 30744.
                const std::size_t from =
                    (static_cast<std::size_t>(row * pixels::kCellHeight + y) * pixels::kWidth +
                     static_cast<std::size_t>(column) * pixels::kCellWidth) *
                    3;
                for (int x = 0; x < pixels::kCellWidth * 3; ++x) {
                    if (picture.rgb[from + static_cast<std::size_t>(x)] !=
                        drawn[static_cast<std::size_t>(y) * pixels::kCellWidth * 3 +
                              static_cast<std::size_t>(x)]) {
                        fault = "character " + std::to_string(cell.character) + " in attribute " +
                                std::to_string(attribute) + " is not what the picture shows";
                        // Leaves only this pixel line; the outer loop ends because the fault is no
                        // longer empty. A cell thus counts once, however many of its bytes differ.
                        break;
                    }
                }
            }
        }
        if (!fault.empty()) {
            // Every disagreeing cell is counted, but only the first ten are printed.
            if (++differing <= 10) {
                std::cout << "column " << column + 1 << ", row " << row + 1 << ": " << fault
                          << "\n";
            }
        }
    }
    if (differing > 0) {
        std::cout << differing << " of 2000 cells disagree\n";
        return 1;
    }
    std::cout << "2000 cells agree\n";
    return 0;
}
