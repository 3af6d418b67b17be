#pragma once

#include <cstddef>
#include <cstdint>

#include "console/mouse_readings.h"
#include "format/screen_image.h"

// The console platform: an 80x25 colour text screen that the rest of the
// program writes directly, plus the keyboard, timer, speaker and mouse
// driver. The operations below are the only door to the machine; which
// face shows it (a real terminal, the page or the scripted virtual console) is
// chosen once at start-up with install_backend(); the face sees the screen
// only in the frames the core gives it. The printer port has a
// door of its own, with the printer installed beside the face
// (console/printer_port.h).
namespace console {

using format::kCells;
using format::kColumns;
using format::kRows;

// The screen buffer: cell after cell, row by row, each a character byte
// (in the console's code page, 437 unless another is selected) followed by an attribute byte (bits
// 0-3 foreground, 4-6 background, 7 blink).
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
    // The code page the character bytes are shown in, as the VGA's loaded
    // font would draw them: 437 at power-on.
    int code_page = 437;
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

// Where the cursor is on the screen (from 1), and whether it shows.
struct Cursor {
    int column = 1;
    int row = 1;
    bool visible = true;
};

// What a face is given to show: the cells (kCells of them, each a code page
// 437 character byte and an attribute byte) and the cursor, and what the
// program announced since the frame before, for a reader who does not see
// the screen (a page may read it out).
struct Frame {
    const std::uint8_t* cells = nullptr;
    Cursor cursor;
    // The code page the cells' characters are in (ConsoleState::code_page).
    int code_page = 437;
    // The text (in `code_page`) of a message box that opened since the frame
    // before; null when none did.
    const char* message_box = nullptr;
    // The first document line on show (from 0), when the viewer has said
    // which it is since the frame before; -1 otherwise.
    int top_line = -1;
};

// A block of cells, columns left to right and rows top to bottom (from 1),
// moving so that its top left cell lands at new_left, new_top.
struct RectangleMove {
    int left = 1;
    int top = 1;
    int right = 1;
    int bottom = 1;
    int new_left = 1;
    int new_top = 1;
};

enum class OutputStream { kStandardOutput, kStandardError };

// A face: what shows the machine to the user and brings the user's input
// in. The console core keeps the screen, the output window, the colours,
// the cursor and the mouse driver's readings, and is the DOS machine itself
// (the mouse driver behind interrupt 33h, MouseDriver below). A face shows
// the frames it is given and hands back key bytes and mouse reports when the
// core asks for them; it never reaches into the core.
class Backend {
  public:
    virtual ~Backend() = default;

    // Out: shows `frame`. Called before every wait, so that the user sees
    // what the program drew.
    virtual void present(const Frame& frame) = 0;
    // Out: the block `move` of `before`'s cells is about to move (overlap
    // allowed); the core moves it in its own screen just after. A face that
    // can scroll (the terminal) turns a full-width move into a scroll of the
    // rows concerned; the others let the next frame show it.
    virtual void rectangle_moved(const Frame& /*before*/, const RectangleMove& /*move*/) {}
    virtual void bell() = 0;
    // Out: the process's standard output or its diagnostics for the user,
    // both held until the screen is given back at the end.
    virtual void hold_output(OutputStream stream, const char* bytes, std::size_t count) = 0;
    // Out: gives the screen back (`last` as the program left it), writes
    // the held output and ends the process with `status`.
    [[noreturn]] virtual void end(const Frame& last, int status) = 0;

    // In: the next byte of the keyboard in BIOS form (an ASCII code, or 0
    // followed by a scan code), -1 when none is waiting. With `take` it is
    // taken; without, it stays for the next look.
    virtual int next_key(bool take) = 0;
    // In: the oldest mouse report waiting, taken; false when none waits.
    virtual bool take_mouse_report(MouseReport& /*report*/) { return false; }
    // In: sleeps until a key may be waiting (with `pointer_too`, a mouse
    // report too). It may come back early; the core looks and waits again.
    virtual void wait_for_input(bool pointer_too) = 0;
    // Time: sleeps `milliseconds`, whatever input arrives meanwhile.
    virtual void sleep(int milliseconds) = 0;
    // In: whether there is a pointer, and switching its reports on (the
    // mouse driver's reset does).
    virtual bool has_pointer() { return false; }
    virtual void start_pointer_reports() {}
};

// The mouse driver behind interrupt 33h (functions 0, reset; 11, motion
// counters; 26, sensitivity) and the vector that DOS reads for it. This
// class itself is the console's own driver, which answers for every face
// from the face's pointer; a scripted machine for tests may install another
// (one that is absent, answers "not installed" or plays readings).
class MouseDriver {
  public:
    virtual ~MouseDriver() = default;
    virtual InterruptVector read_vector();
    virtual MouseRegisters call(const MouseRegisters& in);
};

// Makes `backend` the machine for every operation below, with the
// console's own mouse driver; the console state is reset to its power-on
// values and the screen buffer cleared to zero.
void install_backend(Backend* backend);
// Puts `driver` behind interrupt 33h (null: the console's own driver again).
void install_mouse_driver(MouseDriver* driver);
// The screen and the cursor as they are now, without announcements.
Frame current_frame();

// Screen and console output.
void clear_screen();
void set_output_window(int left, int top, int right, int bottom);
void text_colour(int colour);
void text_background(int colour);
void text_attribute(int attribute);
void set_cursor(int column, int row);
void cursor_shape(int shape);
// Loads the font of another code page (437, 850, 866, ...): every face
// shows the character bytes in it from then on.
void select_code_page(int page);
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
// A descriptor that also ends wait_for_input once it has bytes to read (a
// text that goes on coming while the reader waits for keys), or -1 for
// none. A face without one to watch just waits for keys.
void watch_descriptor(int descriptor);
int watched_descriptor();
void delay(int milliseconds);

// Mouse driver (interrupt 33h) and the DOS call that reads its vector.
InterruptVector mouse_vector();
MouseRegisters mouse_driver(const MouseRegisters& in);
// The readings the console's own driver holds for the program, made from
// the face's reports; a key read folds them (see fold_mouse_readings).
MouseReadings& mouse_readings();

// Tells the face, with the next frame, that a message box shows `text`,
// and which document line the viewer shows first.
void announce_message_box(const char* text);
void reading_position(int top_line);

// Copies cells of `screen` as one block; the work of move_rectangle.
void copy_rectangle(std::uint8_t* screen, int left, int top, int right, int bottom, int new_left,
                    int new_top);

}  // namespace console
