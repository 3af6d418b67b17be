/*
 * Plays bytes onto a grid of cells that a test can then inspect. The feed loop handles simple
 * controls itself and passes escapes and characters to helpers, which return the index where
 * reading goes on. Cursor, colours, attributes and scroll region last from one feed to the next,
 * so output may come in pieces, but each piece must end on a whole sequence or character because
 * no partial input is kept. Complaints are non-fatal GoogleTest failures and reading continues
 * after them, so the model belongs inside a running test.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A small VT100/xterm model for the renderer's tests: it understands exactly
// the controls the renderer may send and fails the test on anything else
// (a raw control byte, an unknown sequence), so that what it shows is what a
// real terminal would show.
namespace testing_support {

// A default cell is what an untouched screen shows. Reverse is kept as a flag and the two colours
// are stored unswapped, so tests must compare it separately.
struct ModelCell {
    char32_t glyph = U' ';
    int foreground = -1;  // PC colour index, -1 for the terminal's default
    int background = -1;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
};

class TerminalModel {
  public:
    // Both sizes must be positive. The scroll region starts as the whole screen, and
    // background_erase decides which colour erased and scrolled-in cells get.
    TerminalModel(int columns, int rows, bool background_erase)
        : columns_(columns),
          rows_(rows),
          background_erase_(background_erase),
          cells_(static_cast<std::size_t>(columns * rows)),
          bottom_(rows) {}

    // Columns and rows count from 1 and must lie on the screen. With 80 columns, column 3 of row 2
    // is index 1 * 80 + 2 = 82.
    const ModelCell& at(int column, int row) const {
        return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(column - 1)];
    }
    bool cursor_visible() const { return cursor_visible_; }
    // A terminal without colours: any colour sequence fails the test.
    void refuse_colours() { colours_refused_ = true; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }

    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            // Where char is signed, UTF-8 bytes would be negative without this cast and be taken
            // for control bytes.
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                i = escape(bytes, i);
            } else if (b == '\r') {
                column_ = 1;
                ++i;
            } else if (b == '\n') {
                // Moves down only; the column stays until a carriage return.
                line_feed();
                ++i;
            } else if (b == '\b') {
                column_ = column_ > 1 ? column_ - 1 : 1;
                ++i;
            } else if (b == '\a') {
                ++i;
            } else if (b < 0x20 || b == 0x7F) {
                // The byte is skipped after the report so that the rest is still drawn.
                ADD_FAILURE() << "raw control byte " << int(b) << " at " << i;
                ++i;
            } else {
                i = character(bytes, i);
            }
        }
    }

  private:
    ModelCell& cell(int column, int row) {
        return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(column - 1)];
    }

    // The cell left by erasing or scrolling: a space without attributes. It takes the current
    // background only if the terminal erases with it, otherwise the default.
    ModelCell blank() const {
        ModelCell c;
        c.background = background_erase_ ? background_ : -1;
        return c;
    }

    // Decodes one UTF-8 character and draws it in one cell, whatever its width. The lead byte
    // gives the length and top bits, and each further byte adds six: E2 94 80 goes 0x2, 0x94,
    // 0x2500.
    std::size_t character(const std::string& bytes, std::size_t i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char32_t code = lead;
        std::size_t length = 1;
        if (lead >= 0xF0) {
            code = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            code = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            code = lead & 0x1F;
            length = 2;
        } else if (lead >= 0x80) {
            ADD_FAILURE() << "stray UTF-8 continuation byte at " << i;
        }
        for (std::size_t k = 1; k < length && i + k < bytes.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        ModelCell& c = cell(column_, row_);
        c.glyph = code;
        c.foreground = foreground_;
        c.background = background_;
        c.blink = blink_;
        c.bold = bold_;
        c.reverse = reverse_;
        if (column_ < columns_) {
            ++column_;  // autowrap is off: the last column keeps the cursor
        }
        // May lie past the end when the character is cut short; the loop in feed then simply
        // stops.
        return i + length;
    }

    void scroll_up() {
        // Copies from the top down so that each row is read before it is overwritten. With a
        // region of rows 2 to 4, row 3 goes to 2, row 4 to 3, and row 4 is blanked.
        for (int row = top_; row < bottom_; ++row) {
            for (int column = 1; column <= columns_; ++column) {
                cell(column, row) = cell(column, row + 1);
            }
        }
        for (int column = 1; column <= columns_; ++column) {
            cell(column, bottom_) = blank();
        }
    }

    void scroll_down() {
        // Runs from the bottom up, since the other direction would copy the top row over the whole
        // region.
        for (int row = bottom_; row > top_; --row) {
            for (int column = 1; column <= columns_; ++column) {
                cell(column, row) = cell(column, row - 1);
            }
        }
        for (int column = 1; column <= columns_; ++column) {
            cell(column, top_) = blank();
        }
    }

    void line_feed() {
        // Scrolling happens only on the region's last row. Below the region the cursor moves down
        // and stops at the last screen row.
        if (row_ == bottom_) {
            scroll_up();
        } else if (row_ < rows_) {
            ++row_;
        }
    }

    // Splits at semicolons, with -1 for an omitted number: "1;31" gives 1 and 31, and "" gives a
    // single -1. The result is never empty, so callers may read the first element. Only digits and
    // semicolons may come in, as the loop in escape ensures.
    static std::vector<int> numbers(const std::string& parameters) {
        std::vector<int> out;
        int value = -1;
        for (const char c : parameters) {
            if (c == ';') {
                out.push_back(value);
                value = -1;
            } else {
                value = (value < 0 ? 0 : value) * 10 + (c - '0');
            }
        }
        out.push_back(value);
        return out;
    }

    // ANSI has red in bit 0 and blue in bit 2, the PC order the reverse, so those bits swap and
    // green stays. ANSI 1, red, becomes 4.
    static int pc_colour(int ansi) { return (ansi & 2) | ((ansi & 1) << 2) | ((ansi & 4) >> 2); }

    // Needs an exact match, so the renderer must send precisely these values. The index is in PC
    // order, the same numbering pc_colour gives.
    static int palette_index(int r, int g, int b) {
        static const int kPalette[16][3] = {
            {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
            {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
            {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
            {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
        };
        for (int i = 0; i < 16; ++i) {
            if (kPalette[i][0] == r && kPalette[i][1] == g && kPalette[i][2] == b) {
                return i;
            }
        }
        ADD_FAILURE() << "colour outside the VGA palette";
        return -1;
    }

    void select_graphic_rendition(const std::vector<int>& values) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            // An omitted number counts as 0, so a bare CSI m is a full reset.
            const int v = values[k] < 0 ? 0 : values[k];
            // Attribute codes accepted below are all under 30, so this one test catches both
            // palette and 24-bit colours.
            if (colours_refused_ && v >= 30) {
                ADD_FAILURE() << "colour SGR " << v << " sent to a terminal without colours";
            }
            if (v == 0) {
                foreground_ = -1;
                background_ = -1;
                blink_ = false;
                bold_ = false;
                reverse_ = false;
            } else if (v == 1) {
                // Only a reset clears bold or reverse here, whereas blink also has its own off
                // code, 25.
                bold_ = true;
            } else if (v == 7) {
                reverse_ = true;
            } else if (v >= 30 && v <= 37) {
                foreground_ = pc_colour(v - 30);
            } else if (v >= 90 && v <= 97) {
                // The bright half of the palette: 91 becomes 4 + 8 = 12.
                foreground_ = pc_colour(v - 90) + 8;
            } else if (v >= 40 && v <= 47) {
                background_ = pc_colour(v - 40);
            } else if (v == 5) {
                blink_ = true;
            } else if (v == 25) {
                blink_ = false;
            } else if ((v == 38 || v == 48) && k + 4 < values.size() && values[k + 1] == 2) {
                // The five values are 38 or 48, then 2, red, green and blue. For 38;2;170;85;0 the
                // index is 6.
                const int index = palette_index(values[k + 2], values[k + 3], values[k + 4]);
                (v == 38 ? foreground_ : background_) = index;
                // Steps over the mode and components, which would otherwise be read as attribute
                // codes of their own.
                k += 4;
            } else {
                ADD_FAILURE() << "unexpected SGR " << v;
            }
        }
    }

    // Takes the index of the ESC byte and returns the index just after the sequence, or the end of
    // the input if it is cut off.
    std::size_t escape(const std::string& bytes, std::size_t i) {
        if (i + 1 >= bytes.size()) {
            ADD_FAILURE() << "lone ESC at the end";
            return bytes.size();
        }
        if (bytes[i + 1] == 'M') {
            // Reverse index mirrors line_feed: on the region's top row the content moves down,
            // elsewhere the cursor moves up.
            if (row_ == top_) {
                scroll_down();
            } else if (row_ > 1) {
                --row_;
            }
            return i + 2;
        }
        if (bytes[i + 1] != '[') {
            ADD_FAILURE() << "unexpected ESC " << bytes[i + 1];
            return i + 2;
        }
        std::size_t k = i + 2;
        bool private_mode = false;
        if (k < bytes.size() && bytes[k] == '?') {
            private_mode = true;
            ++k;
        }
        std::string parameters;
        while (k < bytes.size() && ((bytes[k] >= '0' && bytes[k] <= '9') || bytes[k] == ';')) {
            parameters += bytes[k++];
        }
        if (k >= bytes.size()) {
            ADD_FAILURE() << "unfinished CSI";
            return bytes.size();
        }
        const char final_byte = bytes[k];
        const std::vector<int> n = numbers(parameters);
        // A missing or zero count means 1, so a bare CSI C moves one column.
        const int first = n[0] < 1 ? 1 : n[0];
        if (private_mode) {
            // Only cursor visibility is modelled; other private modes are accepted without effect.
            if (parameters == "25") {
                cursor_visible_ = final_byte == 'h';
            }
            return k + 1;
        }
        switch (final_byte) {
            case 'H':
                row_ = first;
                column_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
                break;
            case 'C':
                column_ = std::min(column_ + first, columns_);
                break;
            case 'D':
                column_ = std::max(column_ - first, 1);
                break;
            case 'm':
                select_graphic_rendition(n);
                break;
            case 'X':
                // Erasing leaves the cursor where it is and stops at the right edge, however large
                // the count.
                for (int c = column_; c < column_ + first && c <= columns_; ++c) {
                    cell(c, row_) = blank();
                }
                break;
            case 'K':
                for (int c = column_; c <= columns_; ++c) {
                    cell(c, row_) = blank();
                }
                break;
            case 'J':
                // Only the whole-screen form is expected. The cursor does not move, so the sender
                // has to home it itself.
                EXPECT_EQ(parameters, "2");
                for (ModelCell& c : cells_) {
                    c = blank();
                }
                break;
            case 'r':
                // Without parameters the region becomes the whole screen again. Setting it also
                // homes the cursor, so a position must be sent afterwards.
                top_ = n[0] > 0 ? n[0] : 1;
                bottom_ = n.size() > 1 && n[1] > 0 ? n[1] : rows_;
                row_ = 1;
                column_ = 1;
                break;
            default:
                ADD_FAILURE() << "unexpected CSI " << parameters << final_byte;
        }
        return k + 1;
    }

    int columns_;
    int rows_;
    bool background_erase_;
    std::vector<ModelCell> cells_;
    int row_ = 1;
    int column_ = 1;
    int foreground_ = -1;
    int background_ = -1;
    bool blink_ = false;
    bool bold_ = false;
    bool reverse_ = false;
    bool colours_refused_ = false;
    bool cursor_visible_ = true;
    // Both margins count from 1 and are part of the region.
    int top_ = 1;
    int bottom_;
};

}  // namespace testing_support
