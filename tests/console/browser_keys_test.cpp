#include "console/browser/keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixture.h"

namespace {

using console::browser::kAlt;
using console::browser::kControl;
using console::browser::kMeta;
using console::browser::kShift;
using testing_support::extended;

std::string shown(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        out += std::to_string(static_cast<unsigned char>(c)) + " ";
    }
    return out;
}

// The page's key values give the bytes the terminal delivers for the same
// keys; keys the browser keeps give nothing, so it acts on them.
TEST(BrowserKeys, KeyValuesBecomeBiosBytes) {
    struct Case {
        const char* key;
        int modifiers;
        std::string bytes;
    };
    const Case cases[] = {
        {"Enter", 0, "\r"},
        {"Escape", 0, "\x1b"},
        {"Backspace", 0, "\b"},
        {"ArrowUp", 0, extended(72)},
        {"ArrowDown", kShift, extended(80)},
        {"ArrowLeft", 0, extended(75)},
        {"ArrowRight", 0, extended(77)},
        {"PageUp", 0, extended(73)},
        {"PageDown", 0, extended(81)},
        {"Home", 0, extended(71)},
        {"End", 0, extended(79)},
        {"Delete", 0, extended(83)},
        {"Insert", 0, extended(82)},
        {"F1", 0, extended(59)},
        {"F2", 0, extended(60)},
        {"a", 0, "a"},
        {"A", kShift, "A"},
        {" ", 0, " "},
        {"~", kShift, "~"},
        {"x", kControl, "\x18"},
        {"X", kControl | kShift, "\x18"},
        // What a layout types with Option (Mac) or AltGr (Ctrl+Alt).
        {"@", kAlt, "@"},
        {"[", kAlt, "["},
        {"|", kAlt | kShift, "|"},
        {"~", kAlt, "~"},
        {"@", kControl | kAlt, "@"},
        {"{", kControl | kAlt, "{"},
        // Focus moves with Tab and Shift+Tab.
        {"Tab", 0, ""},
        {"Tab", kShift, ""},
        // The browser's own function keys: reload, address bar, full
        // screen, developer tools, caret browsing.
        {"F3", 0, ""},
        {"F5", 0, ""},
        {"F6", 0, ""},
        {"F7", 0, ""},
        {"F10", 0, ""},
        {"F11", 0, ""},
        {"F12", 0, ""},
        // Its Ctrl shortcuts: print, find, save, bookmark, reload, copy,
        // paste, tabs; Ctrl with a named key.
        {"p", kControl, ""},
        {"f", kControl, ""},
        {"s", kControl, ""},
        {"d", kControl, ""},
        {"r", kControl, ""},
        {"c", kControl, ""},
        {"v", kControl, ""},
        {"a", kControl, ""},
        {" ", kControl, ""},
        {"Tab", kControl, ""},
        {"PageDown", kControl, ""},
        {"F1", kControl, ""},
        {"Enter", kControl, ""},
        // Alt with a named key, a letter or a digit: back and forward, the
        // browser's menu, a tab by number.
        {"ArrowLeft", kAlt, ""},
        {"ArrowRight", kAlt, ""},
        {"Enter", kAlt, ""},
        {"Home", kAlt, ""},
        {"f", kAlt, ""},
        {"1", kAlt, ""},
        {"q", kControl | kAlt, ""},
        // Anything with the Meta key.
        {"a", kMeta, ""},
        {"@", kMeta | kAlt, ""},
        {"ArrowLeft", kMeta, ""},
        // No PC key: lone modifiers, dead keys, unknown names, an on-screen
        // keyboard's keydown (its text comes through the input events).
        {"Shift", kShift, ""},
        {"Dead", 0, ""},
        {"Process", 0, ""},
        {"Unidentified", 0, ""},
        {"AudioVolumeUp", 0, ""},
        // Above 127 nothing is delivered: code page 437 130 and 160 to 181
        // would read as extended keys (F1 is 159).
        {"\u00e9", 0, ""},
        {"\u00e1", 0, ""},
        {"\u2502", 0, ""},
        {"\u0192", kAlt, ""},
        // A glyph of a control code would arrive as that control.
        {"\u263a", 0, ""},
        {"\u2302", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown(console::browser::key_bytes(c.key, c.modifiers)), shown(c.bytes))
            << "key " << c.key << " modifiers " << c.modifiers;
    }
}

TEST(BrowserKeys, PastedTextKeepsPrintableAsciiOnly) {
    struct Case {
        std::string text;
        std::string keys;
    };
    const Case cases[] = {
        {"toffee", "toffee"},
        {"two\r\nlines\nand\rmore", "twolinesandmore"},
        {"tab\there\x1b[A", "tabhere[A"},
        {"caf\u00e9 \u2502 bar", "caf  bar"},
        {std::string("cut\xc3", 4), "cut"},
        {"", ""},
        // A paste types at most its first kLongestPaste characters, however
        // many come before them that it drops.
        {std::string(1000, '\n') + std::string(300, 'k'), std::string(console::kLongestPaste, 'k')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(console::browser::paste_bytes(c.text), c.keys) << "pasted " << shown(c.text);
    }
    // The page hands a long paste over in pieces, each with the room left.
    EXPECT_EQ(console::browser::paste_bytes("\u00e9a\r\nbcdef", 3), "abc");
    EXPECT_EQ(console::browser::paste_bytes("abc", 0), "");
}

}  // namespace
