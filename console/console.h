#pragma once

#include <cstddef>
#include <cstdint>

// The console platform: an 80x25 colour text screen that the rest of the
// program writes directly, plus the keyboard, timer, speaker, printer port and
// mouse driver. The operations below are the only door to the machine; which
// backend answers them (a real terminal or the scripted virtual console) is
// chosen once at start-up with install_backend().
namespace console {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCells = kColumns * kRows;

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

// Printer BIOS functions and status bits.
constexpr int kPrinterInitialise = 1;
constexpr int kPrinterReadStatus = 2;
constexpr std::uint8_t kPrinterTimeOut = 1;
constexpr std::uint8_t kPrinterIoError = 8;
constexpr std::uint8_t kPrinterSelected = 16;
constexpr std::uint8_t kPrinterOutOfPaper = 32;
constexpr std::uint8_t kPrinterAcknowledge = 64;
constexpr std::uint8_t kPrinterNotBusy = 128;

// The machine behind the operations. Screen contents, output window, colours
// and cursor are kept by the console layer itself; a backend shows them when
// asked to present and supplies everything that touches the outside world.
class Backend {
  public:
    virtual ~Backend() = default;

    // Show the screen buffer and the cursor as they are now. Called before
    // every wait, so that the user sees what the program has drawn.
    virtual void present() = 0;
    // Copy a block of cells inside g_screen (overlap allowed). The terminal
    // turns a full-width move into a scroll of the rows concerned.
    virtual void move_rectangle(int left, int top, int right, int bottom, int new_left,
                                int new_top) = 0;
    virtual void bell() = 0;

    // Keyboard in BIOS form: an ASCII code, or 0 followed by a scan code.
    virtual std::uint8_t read_byte() = 0;
    virtual bool byte_waiting() = 0;
    // Sleep until a key or mouse motion may be there to read.
    virtual void wait_for_input() = 0;
    virtual void delay(int milliseconds) = 0;

    virtual void write_stdout(const char* bytes, std::size_t count) = 0;
    // Diagnostics for the user, shown once the screen is given back.
    virtual void write_stderr(const char* bytes, std::size_t count) = 0;
    [[noreturn]] virtual void end_process(int status) = 0;

    virtual std::uint8_t printer_bios(int function) = 0;
    virtual void printer_write(const std::uint8_t* bytes, std::size_t count) = 0;

    virtual InterruptVector mouse_vector() = 0;
    virtual MouseRegisters mouse_driver(const MouseRegisters& in) = 0;

    // What a face may tell a reader who does not see the screen: the text of
    // a message box as it opens, and the first document line on show (from
    // 0) whenever the viewer waits. A screen has nothing to do with them.
    virtual void announce(const char* /*text*/) {}
    virtual void reading_position(int /*top_line*/) {}
};

// Makes `backend` the machine for every operation below; the console state is
// reset to its power-on values and the screen buffer cleared to zero.
void install_backend(Backend* backend);
Backend& backend();

// Screen and console output.
void clear_screen();
void announce(const char* text);
void reading_position(int top_line);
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
std::uint8_t read_key();
bool key_waiting();
void wait_for_input();
void delay(int milliseconds);

// Printer port 0 and the standard printer stream.
std::uint8_t printer_bios(int function);
void printer_put(std::uint8_t byte);
int printer_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Mouse driver (interrupt 33h) and the DOS call that reads its vector.
InterruptVector mouse_vector();
MouseRegisters mouse_driver(const MouseRegisters& in);

// Copies cells of g_screen as one block; the shared work of move_rectangle.
void copy_rectangle(std::uint8_t* screen, int left, int top, int right, int bottom, int new_left,
                    int new_top);

}  // namespace console
