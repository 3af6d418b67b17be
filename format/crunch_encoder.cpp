#include "format/crunch_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "format/crunch.h"

namespace format {

namespace {

using namespace format::crunch_code;

// A run's count byte n stands for n + 1 cells.
constexpr int kLongestRun = 256;

constexpr std::uint8_t kStoredOpeningForeground = 15;
constexpr std::uint8_t kStoredOpeningBackground = 0;
constexpr std::uint8_t kStoredClosingForeground = 0;

// How many cells of each row are written; they are always the first ones.
int written_length(const ScreenImage& image, int row) {
    int length = 0;
    while (length < kColumns && image.cells[row * kColumns + length].written) {
        ++length;
    }
    return length;
}

class Emitter {
  public:
    explicit Emitter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // Each colour code keeps the other parts of the attribute, so a change
    // costs one byte for each part that differs.
    void set_attribute(std::uint8_t wanted) {
        if ((wanted & 0x0F) != (attribute_ & 0x0F)) {
            bytes_.push_back(wanted & 0x0F);
        }
        if ((wanted & 0x70) != (attribute_ & 0x70)) {
            bytes_.push_back(static_cast<std::uint8_t>(kFirstBackground + ((wanted >> 4) & 7)));
        }
        if ((wanted & 0x80) != (attribute_ & 0x80)) {
            bytes_.push_back(kBlinkToggle);
        }
        attribute_ = wanted;
    }

    void emit_raw(std::uint8_t byte) { bytes_.push_back(byte); }
    void assume_attribute(std::uint8_t attribute) { attribute_ = attribute; }

    // Cells written linearly since the last next-row code, waiting to be
    // coded; a run may go on from one row into the next.
    void add_cell(const Cell& cell) { stretch_.push_back(cell); }

    void flush() {
        std::size_t first = 0;
        while (first < stretch_.size()) {
            std::size_t end = first + 1;
            while (end < stretch_.size() && stretch_[end] == stretch_[first]) {
                ++end;
            }
            set_attribute(stretch_[first].attribute);
            emit_same_cells(stretch_[first].character, static_cast<int>(end - first));
            first = end;
        }
        stretch_.clear();
    }

  private:
    // `count` cells of one character in the current attribute: a space run
    // costs 2 bytes and a character run 3, against 1 per single cell, so
    // runs pay from 3 spaces or 4 other characters on. Characters below 32
    // exist only inside character runs.
    void emit_same_cells(std::uint8_t character, int count) {
        const int shortest_worth_a_run = character == kSpace ? 3 : 4;
        while (count > 0) {
            if (character >= kFirstCharacter && count < shortest_worth_a_run) {
                bytes_.insert(bytes_.end(), static_cast<std::size_t>(count), character);
                return;
            }
            const int cells = std::min(count, kLongestRun);
            if (character == kSpace) {
                bytes_.insert(bytes_.end(), {kSpaceRun, static_cast<std::uint8_t>(cells - 1)});
            } else {
                bytes_.insert(bytes_.end(),
                              {kCharacterRun, static_cast<std::uint8_t>(cells - 1), character});
            }
            count -= cells;
        }
    }

    std::vector<std::uint8_t>& bytes_;
    std::vector<Cell> stretch_;
    std::uint8_t attribute_ = 0;  // the decoder starts on black on black
};

}  // namespace

int first_unreachable_cell(const ScreenImage& image) {
    for (int row = 0; row < kRows; ++row) {
        for (int column = written_length(image, row); column < kColumns; ++column) {
            if (image.cells[row * kColumns + column].written) {
                return row * kColumns + column;
            }
        }
    }
    return -1;
}

std::vector<std::uint8_t> encode(const ScreenImage& image, ImageForm form) {
    if (first_unreachable_cell(image) >= 0) {
        throw std::invalid_argument("a written cell follows an unwritten one in its row");
    }
    std::vector<std::uint8_t> bytes;
    Emitter emitter(bytes);
    const bool stored = form == ImageForm::kStored;
    if (stored) {
        emitter.emit_raw(kStoredOpeningForeground);
        emitter.emit_raw(kFirstBackground + kStoredOpeningBackground);
        emitter.assume_attribute(kStoredOpeningForeground | (kStoredOpeningBackground << 4));
    }
    int last_row = -1;
    for (int row = 0; row < kRows; ++row) {
        if (written_length(image, row) > 0) {
            last_row = row;
        }
    }
    // The decoder's row start, as a row number. A next-row code moves it on
    // by one row and puts the write position at its start.
    int row_start = 0;
    for (int row = 0; row <= last_row; ++row) {
        // After a full row the write position is already at the start of
        // this one; the shortest form goes on from there and owes the row
        // start its advances until a row ends early.
        const bool goes_on = row > 0 && !stored && written_length(image, row - 1) == kColumns;
        if (row > 0 && !goes_on) {
            emitter.flush();
            for (; row_start < row; ++row_start) {
                emitter.emit_raw(kNextRow);
            }
        }
        const int length = written_length(image, row);
        for (int column = 0; column < length; ++column) {
            emitter.add_cell(image.cells[row * kColumns + column]);
        }
    }
    emitter.flush();
    if (stored) {
        for (; row_start < kRows; ++row_start) {
            emitter.emit_raw(kNextRow);
        }
        emitter.emit_raw(kStoredClosingForeground);
    }
    return bytes;
}

ScreenImage decode(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() > 0xFFFF) {
        throw std::length_error("a crunched screen holds at most 65535 bytes");
    }
    // The decoder never reads the screen it writes, so a cell that keeps two
    // different fillings is one the image leaves alone.
    std::vector<std::uint8_t> zeros(2 * kCells, 0x00);
    std::vector<std::uint8_t> ones(2 * kCells, 0xFF);
    const auto length = static_cast<std::uint16_t>(bytes.size());
    format::decode_crunched(bytes.data(), length, zeros.data());
    format::decode_crunched(bytes.data(), length, ones.data());
    ScreenImage image;
    for (int i = 0; i < kCells; ++i) {
        const bool untouched = zeros[2 * i] == 0x00 && zeros[2 * i + 1] == 0x00 &&
                               ones[2 * i] == 0xFF && ones[2 * i + 1] == 0xFF;
        if (!untouched) {
            image.cells[i] = Cell{true, zeros[2 * i], zeros[2 * i + 1]};
        }
    }
    return image;
}

std::string cpp_source(const std::vector<std::uint8_t>& bytes, const std::string& name,
                       const std::string& source_name) {
    std::vector<std::string> namespaces;
    std::string identifier = name;
    for (std::size_t colons; (colons = identifier.find("::")) != std::string::npos;) {
        namespaces.push_back(identifier.substr(0, colons));
        identifier = identifier.substr(colons + 2);
    }
    std::string out = "// Made by doxcrunch from " + source_name +
                      "; edit that source, not this file.\n#include <cstdint>\n\n";
    for (const std::string& space : namespaces) {
        out += "namespace " + space + " {\n";
    }
    const std::string count = std::to_string(bytes.size());
    out += "\n// A crunched screen of " + count + " bytes.\nextern const std::uint8_t " +
           identifier + "[];\nconst std::uint8_t " + identifier + "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += i % 16 == 0 ? "\n    " : " ";
        out += std::to_string(bytes[i]) + ",";
    }
    if (bytes.empty()) {
        out += "0";  // an array cannot be empty; the length below says 0
    }
    out += "\n};\nextern const std::uint16_t " + identifier + "Length;\nconst std::uint16_t " +
           identifier + "Length = " + count + ";\n\n";
    for (auto space = namespaces.rbegin(); space != namespaces.rend(); ++space) {
        out += "}  // namespace " + *space + "\n";
    }
    return out;
}

}  // namespace format
