#include "console/browser/page.h"

#include <emscripten.h>

#include "console/browser/keys.h"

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
int doxview_page_can_print();
int doxview_page_print(const char* utf8, std::size_t count);
void doxview_page_finish(int status, const char* utf8, std::size_t count);
}

namespace {

// Where the page puts the `key` value of an event for translation, and
// takes the BIOS bytes back from.
char g_key_buffer[64];

}  // namespace

// What page.js calls from its event handlers, while the program waits.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* doxview_key_buffer() {
    return g_key_buffer;
}

EMSCRIPTEN_KEEPALIVE int doxview_key_size() {
    return static_cast<int>(sizeof g_key_buffer);
}

// Turns the key in the buffer into BIOS bytes, written back there; returns
// their count (0: not a PC key, leave it to the browser).
// The most characters one paste types.
EMSCRIPTEN_KEEPALIVE int doxview_longest_paste() {
    return static_cast<int>(console::kLongestPaste);
}

EMSCRIPTEN_KEEPALIVE int doxview_translate_key(int modifiers) {
    const std::string bytes = console::browser::key_bytes(g_key_buffer, modifiers);
    bytes.copy(g_key_buffer, bytes.size());
    return static_cast<int>(bytes.size());
}

// The same for a piece of pasted text at `text`, written back in place (the
// keys are never longer than the text): at most `room` of them, what the
// paste may still type.
EMSCRIPTEN_KEEPALIVE int doxview_translate_paste(char* text, int length, int room) {
    const std::string bytes = console::browser::paste_bytes(
        std::string_view(text, static_cast<std::size_t>(length)), static_cast<std::size_t>(room));
    bytes.copy(text, bytes.size());
    return static_cast<int>(bytes.size());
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
