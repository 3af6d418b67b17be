#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/mouse_readings.h"
#include "console/scan_codes.h"

// Turns the bytes a terminal sends into the PC keyboard's BIOS key bytes (an
// ASCII code, or 0 followed by a scan code) and mouse reports. The decoder is
// a plain function of its carried state and the bytes given; the terminal
// console owns the timing (how long to wait before a lone Esc is a key).
namespace console {

// What the decoder carries from one call to the next: whether it is inside
// a bracketed paste, and how many characters that paste has typed (at most
// kLongestPaste; the rest of it is dropped).
struct KeyDecoder {
    bool in_paste = false;
    std::size_t pasted = 0;
    // The code page the program reads its text in: outside 437, a letter of
    // that code page typed or pasted as UTF-8 is delivered as its byte.
    int code_page = 437;
};

struct DecodedInput {
    std::size_t consumed = 0;  // bytes used up; the caller keeps the rest
    // Key bytes in BIOS form: ASCII codes 1-127 (and the code page's
    // letters 128-255 outside code page 437), or 0 and a scan code.
    std::vector<std::uint8_t> keys;
    std::vector<MouseReport> mouse;
    // The bytes end inside a sequence (a lone Esc, half a CSI, part of a
    // UTF-8 character): the caller waits for more, and if none come in time
    // calls again with `at_timeout`, which settles the rest.
    bool incomplete = false;
};

// Decodes `count` bytes. With `at_timeout` the bytes are all there will be
// for now: a lone Esc becomes the Esc key (27), Esc O becomes Alt+O and any
// other unfinished sequence is dropped, so everything is consumed.
DecodedInput decode_input(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count,
                          bool at_timeout);

}  // namespace console
