#include "console/browser/browser_console.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/browser/keys.h"
#include "console/browser/page.h"
#include "format/code_page.h"
#include "format/control_codes.h"
#include "format/cp437.h"
#include "pixels/vga.h"

namespace console {

namespace {

// The VGA's blink rate for characters: they turn over every 16 frames, at
// the 70 Hz of its 400-line text mode. (The cursor is the page's to blink:
// see page.js.)
constexpr double kFrameMilliseconds = 1000.0 / 70.0;
constexpr double kBlinkHalfPeriod = 16 * kFrameMilliseconds;

constexpr int kStride = pixels::kWidth * 4;

// The button bits of a wheel report, as a terminal sends them.
constexpr int kWheelUp = 64;
constexpr int kWheelDown = 65;

// Whether `now` lies in the first half of a blink period of two halves.
bool first_half(double now, double half) {
    return std::fmod(std::floor(now / half), 2.0) == 0.0;
}

class BrowserConsole final : public Backend {
  public:
    BrowserConsole() {
        std::memset(shown_, 0xFF, sizeof shown_);
        page::open(shown_, sizeof shown_);
    }

    void present(const Frame& frame) override {
        cells_ = frame.cells;
        cursor_ = frame.cursor;
        code_page_ = frame.code_page;
        page::show_code_page(frame.code_page);
        if (frame.message_box != nullptr) {
            page::announce(frame.message_box);
        }
        if (frame.top_line >= 0) {
            page::reading_position(frame.top_line);
        }
        draw(page::now());
    }

    void bell() override { page::bell(); }

    int next_key(bool take) override {
        if (keys_.empty() && !take_key()) {
            return -1;
        }
        const std::uint8_t byte = static_cast<std::uint8_t>(keys_.front());
        if (take) {
            keys_.erase(0, 1);
        }
        return byte;
    }

    // The page queues its readings itself, one per wheel notch or per row
    // crossed, in order, and bounds the queue; each is handed on as a wheel
    // notch when the core asks for one.
    bool take_mouse_report(MouseReport& report) override {
        const int direction = page::take_motion();
        if (direction == 0) {
            return false;
        }
        report = MouseReport{};
        report.buttons = direction > 0 ? kWheelDown : kWheelUp;
        return true;
    }

    void wait_for_input(bool pointer_too) override {
        while (keys_.empty() && !take_key() && !(pointer_too && page::motion_waiting())) {
            sleep_until_event(-1);
        }
    }

    void sleep(int milliseconds) override {
        const double deadline = page::now() + milliseconds;
        for (double now = page::now(); now < deadline; now = page::now()) {
            sleep_until_event(deadline - now);
        }
    }

    void hold_output(OutputStream stream, const char* bytes, std::size_t count) override {
        (stream == OutputStream::kStandardOutput ? stdout_text_ : stderr_text_)
            .append(bytes, count);
    }

    // Standard error is shown after what went to standard output, on a line
    // of its own.
    [[noreturn]] void end(const Frame& last, int status) override {
        std::string text;
        for (const char byte : stdout_text_) {
            format::append_utf8(
                text, format::code_page_glyph(last.code_page, static_cast<std::uint8_t>(byte)));
        }
        if (!stderr_text_.empty()) {
            text += text.empty() ? "" : "\n";
            text += stderr_text_;
        }
        page::finish(status, text);
        // The page stays as the program left it; the runtime stays alive for
        // the page's link that starts the program again.
        emscripten_exit_with_live_runtime();
        __builtin_unreachable();
    }

    // Any page may have a pointer.
    bool has_pointer() override { return true; }

    void start_pointer_reports() override { page::reset_motion(); }

  private:
    bool take_key() {
        keys_ += page::take_keys();
        return !keys_.empty();
    }

    bool cursor_visible() const {
        return cursor_.visible && cursor_.column >= 1 && cursor_.column <= kColumns &&
               cursor_.row >= 1 && cursor_.row <= kRows;
    }

    // Sleeps until the page has an event, `timeout` ms have passed (for
    // ever when negative) or the next turn of the blinking cells is due,
    // which is then drawn.
    void sleep_until_event(double timeout) {
        const double now = page::now();
        double wait = timeout;
        if (blinking_ && !page::reduced_motion()) {
            const double half = kBlinkHalfPeriod;
            const double turn = (std::floor(now / half) + 1) * half - now;
            wait = wait < 0 || turn < wait ? turn : wait;
        }
        page::wait(wait < 0 ? -1 : static_cast<int>(wait) + 1);
        draw(page::now());
    }

    // Draws every cell that differs from what the canvas shows and, when
    // the phase has turned, the blinking cells; then places the cursor.
    void draw(double now) {
        if (cells_ == nullptr) {
            return;
        }
        // A reader who asked for no motion sees blinking cells always on.
        const pixels::BlinkPhase phase = first_half(now, kBlinkHalfPeriod) || page::reduced_motion()
                                             ? pixels::BlinkPhase::kOn
                                             : pixels::BlinkPhase::kOff;
        int top = kRows;
        int bottom = -1;
        int left = kColumns;
        int right = -1;
        bool any_blink = false;
        for (int cell = 0; cell < kCells; ++cell) {
            const std::uint8_t character = cells_[2 * cell];
            const std::uint8_t attribute = cells_[2 * cell + 1];
            const bool blinks = (attribute & pixels::kBlinkBit) != 0;
            any_blink = any_blink || blinks;
            const bool changed = character != shown_[2 * cell] ||
                                 attribute != shown_[2 * cell + 1] ||
                                 (blinks && phase != drawn_phase_);
            if (!changed) {
                continue;
            }
            const int row = cell / kColumns;
            const int column = cell % kColumns;
            std::uint8_t* origin =
                &rgba_[(row * pixels::kCellHeight * pixels::kWidth + column * pixels::kCellWidth) *
                       4];
            draw_cell(character, attribute, phase, code_page_, origin);
            shown_[2 * cell] = character;
            shown_[2 * cell + 1] = attribute;
            top = row < top ? row : top;
            bottom = row > bottom ? row : bottom;
            left = column < left ? column : left;
            right = column > right ? column : right;
        }
        drawn_phase_ = phase;
        blinking_ = any_blink;
        if (bottom >= 0) {
            page::present(rgba_, left * pixels::kCellWidth, top * pixels::kCellHeight,
                          (right - left + 1) * pixels::kCellWidth,
                          (bottom - top + 1) * pixels::kCellHeight);
        }
        place_cursor();
    }

    // The VGA draws the cursor's scan lines in the foreground colour of the
    // cell under it.
    void place_cursor() {
        ShownCursor cursor;
        if (cursor_visible()) {
            cursor.column = cursor_.column;
            cursor.row = cursor_.row;
            const int cell = (cursor.row - 1) * kColumns + (cursor.column - 1);
            cursor.colour = cells_[2 * cell + 1] & 0x0F;
        }
        if (cursor.column != shown_cursor_.column || cursor.row != shown_cursor_.row ||
            cursor.colour != shown_cursor_.colour) {
            const pixels::Rgb colour = pixels::palette_colour(cursor.colour);
            page::cursor(cursor.column, cursor.row, colour.red, colour.green, colour.blue);
            shown_cursor_ = cursor;
        }
    }

    // One cell in RGBA, the form a canvas takes, a 32-bit word a pixel (the
    // bytes red, green, blue, alpha in memory order): the renderer's glyph
    // rows and palette, as its render_cell draws the eight columns of a cell,
    // without an RGB picture in between. The first menu draws all 2,000
    // cells at once, and the copy from RGB cost it a millisecond or more.
    static void draw_cell(std::uint8_t character, std::uint8_t attribute, pixels::BlinkPhase phase,
                          int code_page, std::uint8_t* origin) {
        const std::uint32_t foreground = rgba_word(pixels::palette_colour(attribute & 0x0F));
        const std::uint32_t background = rgba_word(pixels::palette_colour((attribute >> 4) & 0x07));
        const bool hidden =
            (attribute & pixels::kBlinkBit) != 0 && phase == pixels::BlinkPhase::kOff;
        const std::uint8_t* rows = pixels::glyph_rows(character, code_page);
        for (int y = 0; y < pixels::kCellHeight; ++y) {
            const unsigned row = hidden ? 0U : rows[y];
            std::uint32_t line[pixels::kCellWidth];
            for (int x = 0; x < pixels::kCellWidth; ++x) {
                line[x] = ((row >> (7 - x)) & 1U) != 0 ? foreground : background;
            }
            std::memcpy(origin + y * kStride, line, sizeof line);
        }
    }

    static std::uint32_t rgba_word(const pixels::Rgb& colour) {
        return colour.red | (std::uint32_t{colour.green} << 8) |
               (std::uint32_t{colour.blue} << 16) | 0xFF000000U;
    }

    // Where the page shows the cursor; column 0 when it shows none.
    struct ShownCursor {
        int column = 0;
        int row = 0;
        int colour = 0;
    };

    std::uint8_t shown_[kCells * 2];
    // Not cleared here: the one console is a static (open_browser_console),
    // whose bytes start as zeros, and the first draw fills every cell that
    // differs from shown_'s 0xFF bytes. Clearing the 1 MB again at start
    // cost the first menu several milliseconds.
    std::uint8_t rgba_[pixels::kWidth * pixels::kHeight * 4];
    pixels::BlinkPhase drawn_phase_ = pixels::BlinkPhase::kOn;
    bool blinking_ = false;
    ShownCursor shown_cursor_;
    // The last frame given: the screen's cells, the cursor and the code page
    // its characters are in.
    const std::uint8_t* cells_ = nullptr;
    Cursor cursor_;
    int code_page_ = format::kDefaultCodePage;

    std::string keys_;
    std::string stdout_text_;
    std::string stderr_text_;
};

}  // namespace

Backend* open_browser_console() {
    static BrowserConsole console;
    return &console;
}

long browser_start_line() {
    return page::start_line();
}

}  // namespace console
