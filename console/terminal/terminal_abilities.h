#pragma once

#include "console/terminal/renderer.h"

// What the terminal can do, as far as its name (TERM), the colour hint
// (COLORTERM), GNU screen's session variable (STY) and the locale's
// character set say. The terminal itself is never asked.
namespace console {

// The environment as the terminal console reads it; a null pointer is a
// variable that is not set.
struct TerminalEnvironment {
    const char* term = nullptr;
    const char* colour_term = nullptr;
    const char* screen_session = nullptr;
    bool utf8_locale = false;
};

struct TerminalAbilities {
    RenderOptions render;
    // Whether the terminal reports the mouse, so that a driver is present.
    bool mouse = false;
    // False for terminals that cannot place the cursor: nothing full-screen
    // can be drawn there.
    bool cursor_addressing = true;
};

// The process's environment and locale now.
TerminalEnvironment current_environment();

TerminalAbilities read_abilities(const TerminalEnvironment& environment);

}  // namespace console
