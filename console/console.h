#pragma once

#include <cstddef>
#include <cstdint>

#include "console/mouse_readings.h"
#include "format/screen_image.h"

// The console platform: an 80x25 colour text screen that the rest of the
// program writes directly, plus the keyboard, timer, speaker and mouse
// driver. The operations below are the only door to the machine; which
// face shows it (a real terminal, the page or the scripted virtual console) is
// chosen once at start-up with install_backend(). The printer port has a
// door of its own, with the printer installed beside the face
// (console/printer_port.h).
namespace console {

using format::kCells;
using format::kColumns;
using format::kRows;

// The screen buffer: cell after cell, row by row, each a code page 437
// character byte followed by an attribute byte (bits 0-3 foreground,
// 4-6 background, 7 blink).
extern std::uint8_t g_screen[kCells * 2];

enum CursorShape : int { kCursorHidden = 0, kCursorNormal = 2 };

// The console's own text state: the output window in screen coordinates,
// the colour attribute used by clear and formatted print, and the cursor.
struct ConsoleState {
    int window_left = 1;
    int window_top = 1;
    int window_right = kColumns;
    int window_bottom = kRows;
    std::uint8_t attribute = 0x07;
    int cursor_column = 1;
    int cursor_row = 1;
    int cursor_shape = kCursorNormal;
};

const ConsoleState& state();

// Registers of a mouse driver call (interrupt 33h convention).
struct MouseRegisters {
    std::int16_t ax = 0;
    std::int16_t bx = 0;
    std::int16_t cx = 0;
    std::int16_t dx = 0;
};

// What the interrupt vector of the mouse driver points at.
struct InterruptVector {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
    std::uint8_t first_byte = 0;  // the byte at segment:offset
};

constexpr std::uint8_t kIretOpcode = 207;

// A face: what shows the machine to the user and brings the user's input
// in. The console core keeps the screen contents, output window, colours and
// cursor, and is the DOS machine itself (the mouse driver's functions, the
// interrupt vector); a face only shows the cells and the cursor when asked to
// present, and supplies what touches the outside world.
class Backend {
  public:
    virtual ~Backend() = default;

    // Out: the cells and the cursor as they are now (g_screen, state()).
    // Called before every wait, so that the user sees what the program drew.
    virtual void present() = 0;
    // Out: a block of cells moves inside g_screen (overlap allowed). The face
    // copies the cells (copy_rectangle); one that can scroll (the terminal)
    // turns a full-width move into a scroll of the rows concerned.
    virtual void move_rectangle(int left, int top, int right, int bottom, int new_left,
                                int new_top);
    virtual void bell() = 0;
    // Out: the process's standard output and its diagnostics for the user,
    // both held until the screen is given back at the end.
    virtual void write_stdout(const char* bytes, std::size_t count) = 0;
    virtual void write_stderr(const char* bytes, std::size_t count) = 0;
    [[noreturn]] virtual void end_process(int status) = 0;

    // In: the keyboard in BIOS form, an ASCII code or 0 followed by a scan
    // code.
    virtual std::uint8_t read_byte() = 0;
    virtual bool byte_waiting() = 0;
    // In: sleeps until a key is there to read or mouse_readings() holds one.
    virtual void wait_for_input() = 0;
    virtual void delay(int milliseconds) = 0;

    // In: the pointer. A face that has one says so; the driver's reset
    // switches its reports on. poll_input takes in what has arrived, without
    // waiting, adding its mouse reports to mouse_readings().
    virtual bool has_mouse() { return false; }
    virtual void start_mouse_reports() {}
    virtual void poll_input() {}

    // Optional, for a reader who does not see the screen: a message box now
    // shows `text` (code page 437), and the first document line on show
    // (from 0) whenever the viewer waits. A page may read them out; a face
    // with nothing to add ignores them.
    virtual void message_box_shown(const char* text);
    virtual void reading_position(int /*top_line*/) {}

    // The mouse driver behind interrupt 33h and its vector. The console's
    // own driver answers for every face; a scripted machine for tests may put
    // another driver there (one that is absent, or answers "not installed").
    virtual InterruptVector mouse_vector();
    virtual MouseRegisters mouse_driver(const MouseRegisters& in);
};

// Makes `backend` the machine for every operation below; the console state is
// reset to its power-on values and the screen buffer cleared to zero.
void install_backend(Backend* backend);
Backend& backend();

// Screen and console output.
void clear_screen();
void set_output_window(int left, int top, int right, int bottom);
void text_colour(int colour);
void text_background(int colour);
void text_attribute(int attribute);
void set_cursor(int column, int row);
void cursor_shape(int shape);
void move_rectangle(int left, int top, int right, int bottom, int new_left, int new_top);
int console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_char(char character);  // 7 rings the bell

// Standard output and error, and process end. Standard error carries the
// program's own diagnostics, which the platform does not know: a console
// shows them only after the screen is given back.
void print_stdout(const char* text);
void print_stderr(const char* text);
[[noreturn]] void end_process(int status);

// Keyboard and time.
// The most characters one paste types, on every face: more than any field
// of the program holds, so that a paste of any size fills a field the same
// way everywhere, and the rest is dropped before it takes any memory.
constexpr std::size_t kLongestPaste = 256;
std::uint8_t read_key();
bool key_waiting();
void wait_for_input();
void delay(int milliseconds);

// Mouse driver (interrupt 33h) and the DOS call that reads its vector.
InterruptVector mouse_vector();
MouseRegisters mouse_driver(const MouseRegisters& in);
// The readings the driver holds for the program, made from the face's
// reports; a key read folds them (see fold_mouse_readings).
MouseReadings& mouse_readings();

// Tells the face that a message box shows `text`, and which document line
// the viewer shows first.
void announce_message_box(const char* text);
void reading_position(int top_line);

// Copies cells of g_screen as one block; the shared work of move_rectangle.
void copy_rectangle(std::uint8_t* screen, int left, int top, int right, int bottom, int new_left,
                    int new_top);

}  // namespace console
