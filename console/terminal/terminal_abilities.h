#pragma once

#include <optional>

#include "console/terminal/renderer.h"
#include "console/terminal/terminfo.h"

// What the terminal can do, as far as its terminfo entry (found by TERM),
// the colour hints (COLORTERM, NO_COLOR), GNU screen's session variable (STY)
// and the locale's character set say. The terminal itself is never asked.
namespace console {

// The environment as the terminal console reads it; a null pointer is a
// variable that is not set, and `entry` is empty when terminfo does not know
// the terminal by its name.
struct TerminalEnvironment {
    const char* term = nullptr;
    const char* colour_term = nullptr;
    const char* screen_session = nullptr;
    const char* no_colour = nullptr;
    bool utf8_locale = false;
    std::optional<TerminfoEntry> entry;
};

// Why a terminal cannot show the program.
enum class TerminalRefusal {
    kNone,
    kNoCursorAddressing,  // a printing, generic or glass terminal
    kOtherCursorMoves,    // it moves the cursor, but not in the ANSI form
};

struct TerminalAbilities {
    RenderOptions render;
    // Whether the terminal reports the mouse, so that a driver is present.
    bool mouse = false;
    TerminalRefusal refusal = TerminalRefusal::kNone;
};

// The name to look up once more when terminfo does not know TERM as it is:
// without surrounding blanks and in lower case.
std::string tidied_terminal_name(const char* term);

// The process's environment, locale and terminfo entry now.
TerminalEnvironment current_environment();

TerminalAbilities read_abilities(const TerminalEnvironment& environment);

}  // namespace console
