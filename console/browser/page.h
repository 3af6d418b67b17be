#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The page's side of the browser console, written in JavaScript (page.js):
// the canvas, the event queues, the print frame and the end. (Downloads are
// the file writer's: console/browser/files.cpp.)
namespace console::page {

// Draws the canvas once and starts listening to the page's events; `shown`
// is the copy of the screen cells the canvas shows, read by the page's test
// hook.
void open(const std::uint8_t* shown, std::size_t count);
double now();
// Copies the rectangle (x, y, width, height) of the 640x400 RGBA pixels at
// `rgba` to the canvas.
void present(const std::uint8_t* rgba, int x, int y, int width, int height);
// Shows the cursor, a blinking underline as on the VGA, on the cell at
// `column`, `row` (from 1) in the colour given; column 0 hides it.
void cursor(int column, int row, int red, int green, int blue);
// Gives the browser the thread until an event arrives or `timeout` ms have
// passed (no time limit when negative).
void wait(int timeout);
// The BIOS bytes of the keys pressed or pasted since the last call.
std::string take_keys();
bool motion_waiting();
// The next mouse reading, -1 up, 1 down, 0 when there is none.
int take_motion();
void reset_motion();
void bell();
// Reads a message box's text out to a screen reader.
void announce(const char* text);
// The code page of the frame on show: what the text layer, announcements
// and typed characters are read in.
void show_code_page(int code_page);
// Keeps the viewer's first line on show (from 0) in the page's address.
void reading_position(int top_line);
// Whether the reader asked for no motion: nothing blinks then.
// The line (from 1) a link to the page asks the viewer to open at, or 0.
long start_line();
bool reduced_motion();
bool can_print();
// Hands a printout to the browser's print dialog; false when the page
// could not take it.
bool print(const std::string& utf8);
void finish(int status, const std::string& stdout_utf8);

}  // namespace console::page
