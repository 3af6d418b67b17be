#pragma once

#include <cstdint>

#include "screen/window.h"

namespace screen {

constexpr int kSaveSlots = 6;

// Clears the screen, shows the normal cursor, writes `message` to standard
// output with no line end and ends the process with exit status 255.
[[noreturn]] void fatal_error(const char* message);

void save_region(TextWindow& window, std::int16_t slot);
void restore_region(TextWindow& window, std::int16_t slot);
// Saves what lies under the window (frame included) when save_flag is 1, then
// draws the bevel frame and clears the content.
void open(TextWindow& window, std::int16_t save_flag);
// Puts the saved cells back and frees the window's slot.
void close(TextWindow& window);
// A one-line window with `text` at (x, y), a beep, a wait of `milliseconds`
// (or one key when 0), and the screen as it was.
void message_box(const char* text, std::int16_t x, std::int16_t y, std::int16_t fg, std::int16_t bg,
                 std::int16_t milliseconds);

// For tests: whether a slot holds a saved region, and freeing every slot.
bool slot_in_use(int slot);
void reset_slots();

}  // namespace screen
