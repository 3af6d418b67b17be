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

// Whether the character type's locale, as LC_ALL, LC_CTYPE and LANG name it
// (null for a variable that is not set), has UTF-8 as its character set,
// when its name says so: the C locale is ASCII, and a name with a character
// set (language_TERRITORY.codeset@modifier, such as C.UTF-8 or
// de_DE.ISO-8859-1) has that one, installed or not, since that is what the
// terminal in front of the user was set up for. Nothing for a name without
// one (de_DE): only the locale itself knows that.
std::optional<bool> utf8_by_locale_name(const char* all, const char* ctype, const char* lang);

// The name to look up once more when terminfo does not know TERM as it is:
// without surrounding blanks and in lower case.
std::string tidied_terminal_name(const char* term);

// The process's environment, locale and terminfo entry now.
TerminalEnvironment current_environment();

TerminalAbilities read_abilities(const TerminalEnvironment& environment);

}  // namespace console
