#include "console/browser/page.h"

#include <emscripten.h>

#include "console/browser/keys.h"
#include "console/console.h"
#include "format/code_page.h"
#include "format/cp437.h"

// The functions page.js gives the program.
extern "C" {
void doxview_page_open(const std::uint8_t* shown, std::size_t count);
void doxview_page_present(const std::uint8_t* rgba, int x, int y, int width, int height);
void doxview_page_cursor(int column, int row, int red, int green, int blue);
void doxview_page_wait(int timeout);
int doxview_page_take_keys(char* buffer, int size);
int doxview_page_motion_waiting();
int doxview_page_take_motion();
void doxview_page_reset_motion();
void doxview_page_bell();
void doxview_page_announce(const char* utf8);
void doxview_page_reading_position(int top_line);
int doxview_page_reduced_motion();
int doxview_page_start_line();
int doxview_page_can_print();
int doxview_page_print(const char* utf8, std::size_t count);
void doxview_page_finish(int status, const char* utf8, std::size_t count);
}

namespace {

// Where the page puts the `key` value of an event for translation, and
// takes the BIOS bytes back from.
char g_key_buffer[64];

// The screen's text as the page's text layer shows it: 25 rows of UTF-8,
// each ended by a line feed.
std::string g_screen_text;

// The code page of the frame on show, which the text layer, the live region
// and typed characters are read in.
int g_code_page = format::kDefaultCodePage;

}  // namespace

// What page.js calls from its event handlers, while the program waits.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* doxview_key_buffer() {
    return g_key_buffer;
}

EMSCRIPTEN_KEEPALIVE int doxview_key_size() {
    return static_cast<int>(sizeof g_key_buffer);
}

// The most characters one paste types.
EMSCRIPTEN_KEEPALIVE int doxview_longest_paste() {
    return static_cast<int>(console::kLongestPaste);
}

// Turns the key in the buffer into BIOS bytes, written back there; returns
// their count (0: not a PC key, leave it to the browser).
EMSCRIPTEN_KEEPALIVE int doxview_translate_key(int modifiers) {
    const std::string bytes = console::browser::key_bytes(g_key_buffer, modifiers, g_code_page);
    bytes.copy(g_key_buffer, bytes.size());
    return static_cast<int>(bytes.size());
}

// The same for a piece of pasted text at `text`, written back in place (the
// keys are never longer than the text): at most `room` of them, what the
// paste may still type.
EMSCRIPTEN_KEEPALIVE int doxview_translate_paste(char* text, int length, int room) {
    const std::string bytes =
        console::browser::paste_bytes(std::string_view(text, static_cast<std::size_t>(length)),
                                      static_cast<std::size_t>(room), g_code_page);
    bytes.copy(text, bytes.size());
    return static_cast<int>(bytes.size());
}

// The text of the 4,000 screen bytes at `cells`, for the page's text
// layer; NUL cells, which the screen draws as blanks, are spaces.
EMSCRIPTEN_KEEPALIVE const char* doxview_screen_text(const std::uint8_t* cells) {
    g_screen_text.clear();
    for (int row = 0; row < console::kRows; ++row) {
        for (int column = 0; column < console::kColumns; ++column) {
            const std::uint8_t character = cells[2 * (row * console::kColumns + column)];
            format::append_utf8(g_screen_text, format::code_page_glyph(g_code_page, character));
        }
        g_screen_text += '\n';
    }
    return g_screen_text.c_str();
}

}  // extern "C"

namespace console::page {

void open(const std::uint8_t* shown, std::size_t count) {
    doxview_page_open(shown, count);
}

double now() {
    return emscripten_get_now();
}

void present(const std::uint8_t* rgba, int x, int y, int width, int height) {
    doxview_page_present(rgba, x, y, width, height);
}

void cursor(int column, int row, int red, int green, int blue) {
    doxview_page_cursor(column, row, red, green, blue);
}

void wait(int timeout) {
    doxview_page_wait(timeout);
}

std::string take_keys() {
    char buffer[256];
    std::string keys;
    for (;;) {
        const int count = doxview_page_take_keys(buffer, static_cast<int>(sizeof buffer));
        keys.append(buffer, static_cast<std::size_t>(count));
        if (count < static_cast<int>(sizeof buffer)) {
            return keys;
        }
    }
}

bool motion_waiting() {
    return doxview_page_motion_waiting() != 0;
}

int take_motion() {
    return doxview_page_take_motion();
}

void reset_motion() {
    doxview_page_reset_motion();
}

void bell() {
    doxview_page_bell();
}

void show_code_page(int code_page) {
    g_code_page = code_page;
}

void announce(const char* text) {
    std::string utf8;
    for (const char* at = text; *at != 0; ++at) {
        format::append_utf8(utf8,
                            format::code_page_glyph(g_code_page, static_cast<std::uint8_t>(*at)));
    }
    doxview_page_announce(utf8.c_str());
}

void reading_position(int top_line) {
    doxview_page_reading_position(top_line);
}

long start_line() {
    return doxview_page_start_line();
}

bool reduced_motion() {
    return doxview_page_reduced_motion() != 0;
}

bool can_print() {
    return doxview_page_can_print() != 0;
}

bool print(const std::string& utf8) {
    return doxview_page_print(utf8.data(), utf8.size()) != 0;
}

void finish(int status, const std::string& stdout_utf8) {
    doxview_page_finish(status, stdout_utf8.data(), stdout_utf8.size());
}

}  // namespace console::page
