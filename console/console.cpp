#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace console {

std::uint8_t g_screen[kCells * 2];

namespace {

Backend* g_backend = nullptr;
MouseDriver g_own_driver;
MouseDriver* g_driver = &g_own_driver;
ConsoleState g_state;
MouseReadings g_mouse_readings;
// What the program announced since the last frame, handed on with the next.
std::string g_message_box;
bool g_message_box_pending = false;
int g_top_line = -1;
// Function 26's speeds and threshold, kept as a driver keeps them; motion
// comes as whole rows and wheel notches, so they scale nothing.
MouseRegisters g_mouse_sensitivity;

// Mouse driver functions (interrupt 33h, number in AX).
constexpr std::int16_t kDriverReset = 0;
constexpr std::int16_t kDriverMotionCounters = 11;
constexpr std::int16_t kDriverSensitivity = 26;
constexpr std::int16_t kDriverInstalled = -1;
constexpr std::int16_t kDriverButtons = 2;

// Takes screen positions counted from 1 and does not check them. Column 3 of row 2 gives 2 * (80 +
// 2) = 164, the character byte; the attribute is at 165.
std::uint8_t* cell(int column, int row) {
    return &g_screen[2 * ((row - 1) * kColumns + (column - 1))];
}

// Writes one character of console output at the cursor and moves the cursor
// on, wrapping to the next row of the output window; at the window's last
// cell the cursor stays where it is.
void console_output(char character) {
    if (character == '\a') {
        g_backend->bell();
        return;
    }
    if (character == '\r') {
        g_state.cursor_column = g_state.window_left;
        return;
    }
    // A line feed keeps the column, so a new line at the left edge needs a carriage return too. On
    // the window's bottom row it does nothing, as the window never scrolls.
    if (character == '\n') {
        if (g_state.cursor_row < g_state.window_bottom) {
            ++g_state.cursor_row;
        }
        return;
    }
    std::uint8_t* target = cell(g_state.cursor_column, g_state.cursor_row);
    target[0] = static_cast<std::uint8_t>(character);
    target[1] = g_state.attribute;
    if (g_state.cursor_column < g_state.window_right) {
        ++g_state.cursor_column;
    } else if (g_state.cursor_row < g_state.window_bottom) {
        g_state.cursor_column = g_state.window_left;
        ++g_state.cursor_row;
    }
}

int clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

// The frame to show now, with what was announced since the last one.
Frame announcing_frame() {
    Frame frame = current_frame();
    if (g_message_box_pending) {
        frame.message_box = g_message_box.c_str();
        g_message_box_pending = false;
    }
    frame.top_line = g_top_line;
    g_top_line = -1;
    return frame;
}

void present() {
    g_backend->present(announcing_frame());
}

// Takes in the mouse reports the face holds, as the console's own driver's
// readings.
void take_mouse_reports() {
    MouseReport report;
    while (g_backend->take_mouse_report(report)) {
        add_mouse_report(g_mouse_readings, report);
    }
}

}  // namespace

const ConsoleState& state() {
    return g_state;
}

void select_code_page(int page) {
    g_state.code_page = page;
}

void install_backend(Backend* backend) {
    g_backend = backend;
    g_driver = &g_own_driver;
    g_state = ConsoleState{};
    g_mouse_readings = {};
    g_mouse_sensitivity = {};
    g_message_box.clear();
    g_message_box_pending = false;
    g_top_line = -1;
    std::memset(g_screen, 0, sizeof g_screen);
}

void install_mouse_driver(MouseDriver* driver) {
    g_driver = driver != nullptr ? driver : &g_own_driver;
}

Frame current_frame() {
    Frame frame;
    frame.cells = g_screen;
    frame.cursor.column = g_state.cursor_column;
    frame.cursor.row = g_state.cursor_row;
    frame.cursor.visible = g_state.cursor_shape != kCursorHidden;
    frame.code_page = g_state.code_page;
    return frame;
}

void reading_position(int top_line) {
    g_top_line = top_line;
}

// Blanks take the current attribute, so the colours must be set before the call. Cells outside the
// window keep their contents.
void clear_screen() {
    for (int row = g_state.window_top; row <= g_state.window_bottom; ++row) {
        for (int column = g_state.window_left; column <= g_state.window_right; ++column) {
            std::uint8_t* target = cell(column, row);
            target[0] = ' ';
            target[1] = g_state.attribute;
        }
    }
    g_state.cursor_column = g_state.window_left;
    g_state.cursor_row = g_state.window_top;
}

void set_output_window(int left, int top, int right, int bottom) {
    left = clamp(left, 1, kColumns);
    right = clamp(right, 1, kColumns);
    top = clamp(top, 1, kRows);
    bottom = clamp(bottom, 1, kRows);
    // Clamping comes first, so 0 to 100 becomes 1 to 80. Edges still in the wrong order leave the
    // old window and cursor untouched.
    if (left > right || top > bottom) {
        return;
    }
    g_state.window_left = left;
    g_state.window_top = top;
    g_state.window_right = right;
    g_state.window_bottom = bottom;
    g_state.cursor_column = left;
    g_state.cursor_row = top;
}

void text_colour(int colour) {
    // Replaces the foreground and the blink bit but keeps the background: attribute 0x1F with
    // colour 0x84 gives 0x94.
    g_state.attribute = static_cast<std::uint8_t>((g_state.attribute & 0x70) | (colour & 0x8F));
}

void text_background(int colour) {
    // Only three bits of the colour count, so that it cannot spill into blink: colour 9 on
    // attribute 0x07 gives 0x17.
    g_state.attribute = static_cast<std::uint8_t>((g_state.attribute & 0x8F) | ((colour & 7) << 4));
}

void text_attribute(int attribute) {
    g_state.attribute = static_cast<std::uint8_t>(attribute);
}

// Positions are relative to the output window, which the program always keeps
// on the whole screen; a position outside the window leaves the cursor alone.
void set_cursor(int column, int row) {
    const int screen_column = g_state.window_left + column - 1;
    const int screen_row = g_state.window_top + row - 1;
    if (screen_column < g_state.window_left || screen_column > g_state.window_right ||
        screen_row < g_state.window_top || screen_row > g_state.window_bottom) {
        return;
    }
    g_state.cursor_column = screen_column;
    g_state.cursor_row = screen_row;
}

void cursor_shape(int shape) {
    g_state.cursor_shape = shape;
}

void copy_rectangle(std::uint8_t* screen, int left, int top, int right, int bottom, int new_left,
                    int new_top) {
    // A rectangle that does not fit, at its source or its target, is refused whole rather than
    // clipped.
    if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right || top > bottom) {
        return;
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    if (new_left < 1 || new_top < 1 || new_left + width - 1 > kColumns ||
        new_top + height - 1 > kRows) {
        return;
    }
    // Rows are copied in the order that never reads a row already overwritten.
    const bool downwards = new_top > top;
    for (int i = 0; i < height; ++i) {
        // Moving rows 1 to 3 down to row 2 copies row 3 first, then 2, then 1.
        const int row = downwards ? height - 1 - i : i;
        std::uint8_t* from = &screen[2 * ((top + row - 1) * kColumns + (left - 1))];
        std::uint8_t* to = &screen[2 * ((new_top + row - 1) * kColumns + (new_left - 1))];
        // In a sideways move source and target share a row and may overlap, which memcpy does not
        // allow.
        std::memmove(to, from, 2 * static_cast<std::size_t>(width));
    }
}

void move_rectangle(int left, int top, int right, int bottom, int new_left, int new_top) {
    g_backend->rectangle_moved(current_frame(), {left, top, right, bottom, new_left, new_top});
    copy_rectangle(g_screen, left, top, right, bottom, new_left, new_top);
}

int console_printf(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 255 characters is cut off, but the length returned is that of the full text: 300
    // characters print 255 and return 300.
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    for (const char* p = text; *p != '\0'; ++p) {
        console_output(*p);
    }
    return length;
}

void console_char(char character) {
    console_output(character);
}

void print_stdout(const char* text) {
    g_backend->hold_output(OutputStream::kStandardOutput, text, std::strlen(text));
}

void print_stderr(const char* text) {
    g_backend->hold_output(OutputStream::kStandardError, text, std::strlen(text));
}

void end_process(int status) {
    present();
    g_backend->end(current_frame(), status & 0xFF);
    std::abort();  // a face's end never comes back
}

std::uint8_t read_key() {
    present();
    int key = -1;
    for (;;) {
        take_mouse_reports();
        key = g_backend->next_key(true);
        if (key >= 0) {
            break;
        }
        g_backend->wait_for_input(false);
    }
    take_mouse_reports();
    fold_mouse_readings(g_mouse_readings);
    return static_cast<std::uint8_t>(key);
}

bool key_waiting() {
    if (g_backend->next_key(false) >= 0) {
        return true;
    }
    present();
    return false;
}

// One wait: the caller looks at the mouse and the keyboard again after it.
void wait_for_input() {
    present();
    if (g_mouse_readings.runs.empty()) {
        g_backend->wait_for_input(true);
    }
}

namespace {
int g_watched_descriptor = -1;
}  // namespace

void watch_descriptor(int descriptor) {
    g_watched_descriptor = descriptor;
}

int watched_descriptor() {
    return g_watched_descriptor;
}

void delay(int milliseconds) {
    present();
    g_backend->sleep(milliseconds);
}

InterruptVector mouse_vector() {
    return g_driver->read_vector();
}

MouseRegisters mouse_driver(const MouseRegisters& in) {
    return g_driver->call(in);
}

MouseReadings& mouse_readings() {
    return g_mouse_readings;
}

void announce_message_box(const char* text) {
    g_message_box = text;
    g_message_box_pending = true;
}

// The driver is the console itself, and its vector points at a resident
// routine (a PUSH, not IRET) whenever the face has a pointer.
InterruptVector MouseDriver::read_vector() {
    if (!g_backend->has_pointer()) {
        return {};
    }
    return {0xC800, 0x0010, 0x55};
}

MouseRegisters MouseDriver::call(const MouseRegisters& in) {
    MouseRegisters out = in;
    switch (in.ax) {
        case kDriverReset:
            if (!g_backend->has_pointer()) {
                out.ax = 0;
                return out;
            }
            g_backend->start_pointer_reports();
            g_mouse_readings = {};
            out.ax = kDriverInstalled;
            out.bx = kDriverButtons;
            return out;
        case kDriverMotionCounters: {
            // One reading per report with vertical motion, oldest first: the
            // face's reports are taken in until one makes a reading.
            MouseReport report;
            while (g_mouse_readings.runs.empty() && g_backend->take_mouse_report(report)) {
                add_mouse_report(g_mouse_readings, report);
            }
            out.cx = 0;
            out.dx = static_cast<std::int16_t>(take_mouse_reading(g_mouse_readings));
            return out;
        }
        case kDriverSensitivity:
            g_mouse_sensitivity = in;
            return out;
        default:
            return out;
    }
}

}  // namespace console
