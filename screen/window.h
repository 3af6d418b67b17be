#pragma once

#include <cstdint>

namespace screen {

// A value cut to a signed 16-bit number the way the PC's 16-bit registers
// hold it: its low 16 bits.
inline std::int16_t to16(long value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// A rectangular text window with a one-cell frame around its content. Every
// field is a signed 16-bit number; the record's corner (left, top) is the
// frame's top-left cell, and window position (x, y) is screen column
// left + x, row top + y.
struct TextWindow {
    std::int16_t left;
    std::int16_t top;
    std::int16_t width;
    std::int16_t height;
    std::int16_t right;
    std::int16_t bottom;
    std::int16_t fg;
    std::int16_t bg;
    std::int16_t save_slot;
    std::int16_t write_pos;
    std::int16_t attr;
};

// The character that write_padded pads with when it is given pad 0.
constexpr std::uint8_t kLightShade = 176;
constexpr std::uint8_t kDefaultPad = kLightShade;

// The whole screen as a window: positions through it are screen positions.
extern TextWindow g_full_screen;
// The record g_full_screen starts as: the screen's size, black on blue.
TextWindow full_screen_window();

std::int16_t cell_offset(std::int16_t column, std::int16_t row);
std::int16_t make_attr(std::int16_t fg, std::int16_t bg);

// Fills a record in `storage`, or in one taken from the heap when storage is
// null; returns null (and sets nothing) when the heap has no room. A left of
// 0 with a non-zero top centres the window across the screen.
TextWindow* construct_window(TextWindow* storage, std::int16_t left, std::int16_t top,
                             std::int16_t width, std::int16_t height, std::int16_t fg,
                             std::int16_t bg);
// Gives a heap record back.
void release_window(TextWindow* window);

std::int16_t centre_column(const TextWindow& window, const char* text);
std::int16_t get_fg(const TextWindow& window);
std::int16_t get_bg(const TextWindow& window);
void set_bg(TextWindow& window, std::int16_t colour);
void set_write_pos(TextWindow& window, std::int16_t x, std::int16_t y);

void put_char(TextWindow& window, std::uint8_t character, std::int16_t x, std::int16_t y);
void put_char_coloured(TextWindow& window, std::uint8_t character, std::int16_t x, std::int16_t y,
                       std::int16_t fg, std::int16_t bg);
void recolour_run(TextWindow& window, std::int16_t x, std::int16_t y, std::int16_t bg,
                  std::int16_t length);
void write_text(TextWindow& window, const char* text, std::int16_t x, std::int16_t y);
void write_text_coloured(TextWindow& window, const char* text, std::int16_t x, std::int16_t y,
                         std::int16_t fg, std::int16_t bg);
// The text in the window's `attr`, then `pad` (kDefaultPad when 0) up to
// `width` cells; a text as wide or wider is written whole.
void write_padded(TextWindow& window, const char* text, std::int16_t x, std::int16_t y,
                  std::int16_t width, std::uint8_t pad);
void write_pipe_coded(TextWindow& window, const char* text, std::int16_t x, std::int16_t y);
void draw_bevel(TextWindow& window);
void clear(TextWindow& window);

}  // namespace screen
