#pragma once

#include <optional>
#include <string>

// What the terminfo database says about a terminal, read through ncurses'
// libtinfo. Only the answers the terminal console needs are kept, as plain
// values, so that deciding from them stays a pure function.
namespace console {

struct TerminfoEntry {
    bool is_hard_copy = false;      // hc: a printing terminal
    bool generic = false;           // gn: a generic type such as "unknown"
    bool background_erase = false;  // bce: erasing fills in the current background
    int colours = -1;               // colors, -1 when the entry has none
    bool reverse_video = false;     // rev
    bool bold = false;              // bold
    bool blink = false;             // blink
    // The cursor address (cup) evaluated for row 12, column 22 (counted from
    // 1), padding and all; empty when the entry cannot address the cursor.
    std::string cursor_address_sample;
};

// The entry terminfo holds under `name`; nothing when it holds none.
std::optional<TerminfoEntry> read_terminfo(const std::string& name);

}  // namespace console
