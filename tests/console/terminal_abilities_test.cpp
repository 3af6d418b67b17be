#include "console/terminal/terminal_abilities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalAbilities, ReadFromTheTerminalsNameColourHintAndLocale) {
    struct Case {
        const char* term;
        const char* colour_term;
        const char* screen_session;
        bool utf8_locale;
        bool truecolor;
        bool background_erase;
        bool mouse;
        bool cursor_addressing;
    };
    const Case cases[] = {
        {"xterm-256color", "truecolor", nullptr, true, true, true, true, true},
        {"xterm", "24bit", nullptr, false, true, true, true, true},
        {"xterm", "yes", nullptr, true, false, true, true, true},
        {"linux", nullptr, nullptr, false, false, true, true, true},
        {"foot", nullptr, nullptr, true, false, true, true, true},
        // tmux keeps what it holds exactly the screen only without erases.
        {"tmux-256color", nullptr, nullptr, true, false, false, true, true},
        // GNU screen holds a lone Esc while the mouse is on.
        {"screen", nullptr, "1234.pts-0", true, false, false, false, true},
        {"screen-256color", nullptr, "", true, false, false, true, true},
        {"screen", nullptr, nullptr, true, false, false, true, true},
        // An unset or empty name says nothing: no mouse, but cursor moves.
        {nullptr, nullptr, nullptr, true, false, false, false, true},
        {"", nullptr, nullptr, true, false, false, false, true},
        {"dumb", nullptr, nullptr, true, false, false, true, false},
        {"dumb-emacs", nullptr, nullptr, true, false, false, true, false},
        {"unknown", nullptr, nullptr, true, false, false, true, false},
        {"tty33", nullptr, nullptr, true, false, false, true, false},
        {"printer", nullptr, nullptr, true, false, false, true, false},
        {"printers", nullptr, nullptr, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("TERM=") + (c.term != nullptr ? c.term : "(unset)") +
                     " COLORTERM=" + (c.colour_term != nullptr ? c.colour_term : "(unset)") +
                     " STY=" + (c.screen_session != nullptr ? c.screen_session : "(unset)"));
        console::TerminalEnvironment environment;
        environment.term = c.term;
        environment.colour_term = c.colour_term;
        environment.screen_session = c.screen_session;
        environment.utf8_locale = c.utf8_locale;
        const console::TerminalAbilities abilities = console::read_abilities(environment);
        EXPECT_EQ(abilities.render.truecolor, c.truecolor);
        EXPECT_EQ(abilities.render.utf8, c.utf8_locale);
        EXPECT_EQ(abilities.render.background_erase, c.background_erase);
        EXPECT_EQ(abilities.mouse, c.mouse);
        EXPECT_EQ(abilities.cursor_addressing, c.cursor_addressing);
    }
}

}  // namespace
