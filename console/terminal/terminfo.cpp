#include "console/terminal/terminfo.h"

#include <cstdint>

// ncurses' terminfo interface. Its header defines a macro for every
// capability name (columns, lines, bell...), so it comes last and this file
// uses nothing else.
#include <term.h>

namespace console {

namespace {

constexpr int kSampleRow = 11;  // row 12 and column 22, counted from 0
constexpr int kSampleColumn = 21;

bool has_string(const char* value) {
    // tigetstr answers -1 for a name that is not a string capability.
    return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

}  // namespace

std::optional<TerminfoEntry> read_terminfo(const std::string& name) {
    // setupterm refuses a generic entry (gn, with nothing to address the
    // cursor) just as it refuses a name it does not know, but it has read
    // the entry's names into ttytype by then.
    ttytype[0] = '\0';
    int status = 0;
    const bool loaded = setupterm(name.c_str(), -1, &status) == 0 || status == 1;
    if (!loaded || cur_term == nullptr) {
        if (status == 0 && ttytype[0] != '\0') {
            TerminfoEntry generic;
            generic.generic = true;
            return generic;
        }
        return std::nullopt;
    }
    TerminfoEntry entry;
    entry.is_hard_copy = flag("hc");
    entry.generic = flag("gn");
    entry.background_erase = flag("bce");
    entry.colours = tigetnum("colors");
    entry.reverse_video = has_string(tigetstr("rev"));
    entry.bold = has_string(tigetstr("bold"));
    entry.blink = has_string(tigetstr("blink"));
    const char* address = tigetstr("cup");
    if (has_string(address)) {
        const char* sample = tiparm(address, kSampleRow, kSampleColumn);
        if (sample != nullptr) {
            entry.cursor_address_sample = sample;
        }
    }
    del_curterm(cur_term);
    return entry;
}

}  // namespace console
