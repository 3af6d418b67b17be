#include "console/terminal/terminal_abilities.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace console {

namespace {

// Code page 437 goes out as Unicode when the locale's character set is UTF-8;
// the locale is looked at and put back, so nothing else in the program sees it.
bool locale_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Terminals known to fill erased and scrolled-in cells with the current
// background colour. GNU screen (TERM=screen) does not unless told to. tmux
// does, but keeps such cells in the default foreground where a written blank
// has the screen's own; its TERM values (tmux*, screen*) are left out so that
// what it holds is exactly the screen.
bool erases_in_background(const char* term) {
    for (const char* prefix :
         {"xterm", "linux", "rxvt", "putty", "alacritty", "vte", "gnome", "konsole", "foot"}) {
        if (starts_with(term, prefix)) {
            return true;
        }
    }
    return false;
}

// Any terminal that names itself reports the mouse (a plain VT100, what an
// unset TERM is taken for, does not), with one exception: while an
// application has mouse reporting on, GNU screen (4.x) holds a lone Esc until
// the next key arrives, in case it starts a mouse report. Esc is how the
// reader leaves the viewer, so under GNU screen (which sets STY; tmux does
// not) the reader goes without the mouse instead.
bool has_mouse(const TerminalEnvironment& environment) {
    const char* term = environment.term;
    if (term == nullptr || *term == '\0') {
        return false;
    }
    const char* screen_session = environment.screen_session;
    const bool gnu_screen = screen_session != nullptr && *screen_session != '\0' &&
                            std::strncmp(term, "screen", 6) == 0;
    return !gnu_screen;
}

// Terminals whose names say they cannot place the cursor: the dumb terminal
// (what Emacs' shell buffers and many build tools set), the unknown type, and
// glass and paper teletypes and printers. A full-screen program cannot draw
// on them, so it does not start. An unset or empty TERM says nothing, and
// every terminal in use today understands ANSI cursor moves.
bool lacks_cursor_addressing(const char* term) {
    if (term == nullptr) {
        return false;
    }
    if (starts_with(term, "dumb")) {
        return true;
    }
    for (const char* name : {"unknown", "glasstty", "lpr", "printer", "tty33", "tty37", "tty43"}) {
        if (std::strcmp(term, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

TerminalEnvironment current_environment() {
    TerminalEnvironment environment;
    environment.term = std::getenv("TERM");
    environment.colour_term = std::getenv("COLORTERM");
    environment.screen_session = std::getenv("STY");
    environment.utf8_locale = locale_is_utf8();
    return environment;
}

TerminalAbilities read_abilities(const TerminalEnvironment& environment) {
    TerminalAbilities abilities;
    const char* colour_term = environment.colour_term;
    abilities.render.truecolor =
        colour_term != nullptr &&
        (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
    abilities.render.utf8 = environment.utf8_locale;
    abilities.render.background_erase =
        environment.term != nullptr && erases_in_background(environment.term);
    abilities.mouse = has_mouse(environment);
    abilities.cursor_addressing = !lacks_cursor_addressing(environment.term);
    return abilities;
}

}  // namespace console
