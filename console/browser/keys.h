#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "format/code_page.h"

// Turns the page's keyboard events into the PC keyboard's BIOS key bytes (an
// ASCII code, or 0 followed by a scan code), the same bytes the terminal
// console delivers for the same keys. Pure functions: the page calls them
// from its event handlers to learn both the bytes and whether the browser
// must be kept from acting on the key itself.
namespace console::browser {

// Modifier bits as the page passes them.
constexpr int kShift = 1;
constexpr int kControl = 2;
constexpr int kAlt = 4;
constexpr int kMeta = 8;

// The bytes for one keydown, given the event's `key` value (a character, or
// a name such as "ArrowUp") and its modifiers. Empty when the key means
// nothing to the program or belongs to the browser, which then handles it as
// usual: Tab, the function keys but F1 and F2, every Ctrl combination but
// Ctrl-X, every Alt or Meta combination but the characters a layout types
// with Alt or AltGr. A character typed is a byte of `code_page`, the code
// page of the screen on show.
std::string key_bytes(std::string_view key, int modifiers,
                      int code_page = format::kDefaultCodePage);

// The keys of a pasted text: only the printable ASCII characters 32 to 126.
// Line ends and other control characters are dropped, so that a paste can
// neither press Enter nor act as a command, and so is every character above
// 127 but the letters of a code page other than 437, for the same reason as
// a typed one (see key_bytes). At most `room`
// keys come back: the first of them, as a paste types at most kLongestPaste.
std::string paste_bytes(std::string_view utf8, std::size_t room = kLongestPaste,
                        int code_page = format::kDefaultCodePage);

}  // namespace console::browser
