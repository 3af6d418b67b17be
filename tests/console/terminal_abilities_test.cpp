/*
 * Checks how a terminal's abilities are worked out from its name, its terminfo entry, environment
 * hints and the locale. Small builders make terminfo entries by hand, and tables feed them through
 * `read_abilities`, which hands back a refusal reason, render options and a mouse flag. Name
 * tidying and the reading of UTF-8 from locale names are checked apart, on plain strings. Only the
 * last test asks the machine's own terminfo database, and it shows that the hand-made cursor
 * samples match what is really read.
 */
#include "console/terminal/terminal_abilities.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using console::TerminalRefusal;
using console::TerminfoEntry;

// Entries as terminfo answers for a few terminals.
TerminfoEntry xterm_entry(int colours) {
    // The other builders except `generic_entry` start from this one and change what differs, so an
    // edit here reaches most rows of the table below. A colour count of -1 stands for an entry
    // that names no colours.
    TerminfoEntry entry;
    entry.background_erase = true;
    entry.colours = colours;
    entry.reverse_video = true;
    entry.bold = true;
    entry.blink = true;
    // ANSI counts rows and columns from 1, so the sample for zero-based row 11, column 21 reads
    // 12;22.
    entry.cursor_address_sample = "\x1b[12;22H";
    return entry;
}

TerminfoEntry tmux_entry() {
    TerminfoEntry entry = xterm_entry(256);
    entry.background_erase = false;
    return entry;
}

TerminfoEntry vt100_entry() {
    TerminfoEntry entry = xterm_entry(-1);
    entry.background_erase = false;
    // `$<5>` is terminfo's notation for a padding delay, not bytes for the screen. A complete one
    // after an ANSI move is accepted; the "unfinished-padding" row, which lacks the `>`, is
    // refused.
    entry.cursor_address_sample = "\x1b[12;22H$<5>";
    return entry;
}

TerminfoEntry with_cursor_address(const char* sample) {
    TerminfoEntry entry = xterm_entry(-1);
    entry.cursor_address_sample = sample;
    return entry;
}

TerminfoEntry hard_copy_entry() {
    TerminfoEntry entry = xterm_entry(8);
    // Built with 8 colours, so its row shows that a refused terminal still has its other abilities
    // reported: colour is expected true beside the refusal.
    entry.is_hard_copy = true;
    entry.cursor_address_sample.clear();
    return entry;
}

TerminfoEntry generic_entry() {
    TerminfoEntry entry;
    entry.generic = true;
    return entry;
}

TEST(TerminalAbilities, ReadFromTheTerminfoEntryColourHintsAndLocale) {
    // Fields up to `utf8_locale` are input, the rest what is expected. A null string is an unset
    // variable, and an empty `entry` means that terminfo does not know the name.
    struct Case {
        const char* term;
        std::optional<TerminfoEntry> entry;
        const char* colour_term;
        const char* no_colour;
        const char* screen_session;
        bool utf8_locale;
        TerminalRefusal refusal;
        bool colour;
        bool truecolor;
        bool background_erase;
        bool mouse;
    };
    constexpr auto kNone = TerminalRefusal::kNone;
    // Null and "" are separate cases: an empty NO_COLOR leaves colours on, and an empty STY leaves
    // the mouse on. A count of 8 gives colours, while 2, as for "wy-two", gives none. COLORTERM
    // brings 24-bit colour with "truecolor" or "24bit" but not with "yes".
    const Case cases[] = {
        {"xterm-256color", xterm_entry(256), "truecolor", nullptr, nullptr, true, kNone, true, true,
         true, true},
        {"xterm", xterm_entry(8), "24bit", nullptr, nullptr, false, kNone, true, true, true, true},
        {"xterm", xterm_entry(8), "yes", nullptr, nullptr, true, kNone, true, false, true, true},
        // tmux keeps what it holds exactly the screen only without erases.
        {"tmux-256color", tmux_entry(), nullptr, nullptr, nullptr, true, kNone, true, false, false,
         true},
        // GNU screen holds a lone Esc while the mouse is on.
        {"screen", tmux_entry(), nullptr, nullptr, "1234.pts-0", true, kNone, true, false, false,
         false},
        {"screen-256color", tmux_entry(), nullptr, nullptr, "", true, kNone, true, false, false,
         true},
        // No colours in the entry, or NO_COLOR set: no colours, not even 24-bit.
        {"vt100", vt100_entry(), nullptr, nullptr, nullptr, true, kNone, false, false, false, true},
        {"vt220", xterm_entry(-1), "truecolor", nullptr, nullptr, true, kNone, false, false, true,
         true},
        {"xterm", xterm_entry(8), "truecolor", "1", nullptr, true, kNone, false, false, true, true},
        {"xterm", xterm_entry(8), nullptr, "", nullptr, true, kNone, true, false, true, true},
        {"wy-two", xterm_entry(2), nullptr, nullptr, nullptr, true, kNone, false, false, true,
         true},
        // An unset, empty or unknown name: ANSI with 16 colours.
        {nullptr, std::nullopt, nullptr, nullptr, nullptr, true, kNone, true, false, false, false},
        {"", std::nullopt, nullptr, nullptr, nullptr, true, kNone, true, false, false, false},
        {"brand-new-term", std::nullopt, "truecolor", nullptr, nullptr, true, kNone, true, true,
         false, true},
        {"brand-new-term", std::nullopt, nullptr, "yes", nullptr, true, kNone, false, false, false,
         true},
        // Refused: no cursor addressing, paper, generic, or a form not ANSI's.
        {"dumb", with_cursor_address(""), nullptr, nullptr, nullptr, true,
         TerminalRefusal::kNoCursorAddressing, false, false, true, true},
        {"dumb-emacs-ansi", hard_copy_entry(), nullptr, nullptr, nullptr, true,
         TerminalRefusal::kNoCursorAddressing, true, false, true, true},
        {"unknown", generic_entry(), nullptr, nullptr, nullptr, true,
         TerminalRefusal::kNoCursorAddressing, false, false, false, true},
        {"vt52", with_cursor_address("\x1bY+5"), nullptr, nullptr, nullptr, true,
         TerminalRefusal::kOtherCursorMoves, false, false, true, true},
        {"zero-based", with_cursor_address("\x1b[11;21H"), nullptr, nullptr, nullptr, true,
         TerminalRefusal::kOtherCursorMoves, false, false, true, true},
        {"unfinished-padding", with_cursor_address("\x1b[12;22H$<5"), nullptr, nullptr, nullptr,
         true, TerminalRefusal::kOtherCursorMoves, false, false, true, true},
    };
    for (const Case& c : cases) {
        // Each string is tested for null first, since adding a null pointer to a `std::string` is
        // undefined. The trace names the row in any failure below, and as the checks are EXPECTs
        // the remaining rows still run.
        SCOPED_TRACE(std::string("TERM=") + (c.term != nullptr ? c.term : "(unset)") +
                     " COLORTERM=" + (c.colour_term != nullptr ? c.colour_term : "(unset)") +
                     " NO_COLOR=" + (c.no_colour != nullptr ? c.no_colour : "(unset)") +
                     " STY=" + (c.screen_session != nullptr ? c.screen_session : "(unset)"));
        console::TerminalEnvironment environment;
        environment.term = c.term;
        environment.entry = c.entry;
        environment.colour_term = c.colour_term;
        environment.no_colour = c.no_colour;
        environment.screen_session = c.screen_session;
        environment.utf8_locale = c.utf8_locale;
        const console::TerminalAbilities abilities = console::read_abilities(environment);
        EXPECT_EQ(abilities.refusal, c.refusal);
        EXPECT_EQ(abilities.render.colour, c.colour);
        EXPECT_EQ(abilities.render.truecolor, c.truecolor);
        // Compared with the input itself: the locale flag must come through unchanged, whatever
        // the terminal.
        EXPECT_EQ(abilities.render.utf8, c.utf8_locale);
        EXPECT_EQ(abilities.render.background_erase, c.background_erase);
        EXPECT_EQ(abilities.mouse, c.mouse);
    }
}

TEST(TerminalAbilities, TheLooksWithoutColoursComeFromTheEntry) {
    TerminfoEntry entry = vt100_entry();
    // Two looks are switched off while bold stays on, so neither a fixed answer for all three nor
    // bold swapped with another would pass.
    entry.reverse_video = false;
    entry.blink = false;
    console::TerminalEnvironment environment;
    environment.term = "plain";
    environment.entry = entry;
    const console::RenderOptions render = console::read_abilities(environment).render;
    EXPECT_FALSE(render.reverse_video);
    EXPECT_TRUE(render.bold);
    EXPECT_FALSE(render.blink);
}

TEST(TerminalAbilities, ANameIsTidiedToBeLookedUpAgain) {
    // Blanks and tabs go from both ends and capitals become small; null and all-blank names end as
    // "". The last test shows why case matters: terminfo finds "dumb" but not "DUMB".
    const std::pair<const char*, const char*> cases[] = {
        {"DUMB", "dumb"}, {" dumb", "dumb"}, {"\tXterm-256Color  ", "xterm-256color"},
        {"   ", ""},      {"", ""},          {nullptr, ""},
    };
    for (const auto& [name, tidied] : cases) {
        EXPECT_EQ(console::tidied_terminal_name(name), tidied)
            << "TERM=[" << (name != nullptr ? name : "(unset)") << "]";
    }
}

// LC_ALL, LC_CTYPE, LANG (null: not set) and what their names alone say of
// UTF-8; nothing where only the locale itself knows.
TEST(TerminalAbilities, TheLocaleNameSaysWhetherItIsUtf8) {
    struct Case {
        const char* all;
        const char* ctype;
        const char* lang;
        std::optional<bool> utf8;
    };
    // In "en_GB.Utf-8@euro" the part between the dot and the @ decides, in any case and with or
    // without the hyphen. Empty variables are passed over like unset ones, so "", "" and
    // "sr_RS.UTF-8@latin" give true. With no charset after the dot, the name says nothing.
    const Case cases[] = {
        {"C.UTF-8", nullptr, nullptr, true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, "en_GB.Utf-8@euro", "C", true},
        {"", "", "sr_RS.UTF-8@latin", true},
        {nullptr, "C", "de_DE.UTF-8", false},  // LC_CTYPE before LANG
        {"C", "de_DE.UTF-8", nullptr, false},  // LC_ALL before both
        {nullptr, nullptr, nullptr, false},    // the C locale, ASCII
        {"POSIX", nullptr, nullptr, false},
        {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, "ja_JP.eucJP", false},
        {nullptr, nullptr, "de_DE", std::nullopt},
        {nullptr, nullptr, "de_DE@euro", std::nullopt},
        {nullptr, nullptr, "de_DE.", std::nullopt},
        {nullptr, nullptr, "./C.UTF-8", std::nullopt},  // a path: the loader's to judge
    };
    for (const Case& c : cases) {
        // Optionals are compared whole, so a definite "not UTF-8" and "cannot tell" do not pass
        // for each other.
        EXPECT_EQ(console::utf8_by_locale_name(c.all, c.ctype, c.lang), c.utf8)
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

// The real entries, as this machine's terminfo database has them.
TEST(Terminfo, RealEntriesAreReadThroughLibtinfo) {
    const std::optional<TerminfoEntry> xterm = console::read_terminfo("xterm-256color");
    if (!xterm) {
        // The skip returns from the test, so the dereferences below need no further check.
        GTEST_SKIP() << "no terminfo entry for xterm-256color";
    }
    EXPECT_EQ(xterm->colours, 256);
    EXPECT_TRUE(xterm->background_erase);
    EXPECT_TRUE(xterm->reverse_video);
    EXPECT_EQ(xterm->cursor_address_sample, "\x1b[12;22H");

    const std::optional<TerminfoEntry> vt100 = console::read_terminfo("vt100");
    // ASSERT rather than EXPECT, as going on would dereference an empty optional. Once
    // xterm-256color is found, a missing vt100, vt52 or dumb is a failure, not a skip.
    ASSERT_TRUE(vt100);
    EXPECT_LT(vt100->colours, 0);
    EXPECT_EQ(vt100->cursor_address_sample, "\x1b[12;22H$<5>");

    const std::optional<TerminfoEntry> vt52 = console::read_terminfo("vt52");
    ASSERT_TRUE(vt52);
    // VT52 sends each coordinate as one character, 32 added: 11 + 32 = 43 is `+` and 21 + 32 = 53
    // is `5`. It is the same position as the ANSI samples.
    EXPECT_EQ(vt52->cursor_address_sample, "\x1bY+5");

    const std::optional<TerminfoEntry> dumb = console::read_terminfo("dumb");
    ASSERT_TRUE(dumb);
    // An entry without cursor addressing is still found; it just has an empty sample, which
    // `read_abilities` refuses.
    EXPECT_EQ(dumb->cursor_address_sample, "");

    EXPECT_FALSE(console::read_terminfo("no-such-terminal-anywhere"));
    EXPECT_FALSE(console::read_terminfo("DUMB"));
    // Generic and printing entries come from ncurses-term.
    if (const std::optional<TerminfoEntry> unknown = console::read_terminfo("unknown")) {
        EXPECT_TRUE(unknown->generic);
    }
    if (const std::optional<TerminfoEntry> emacs = console::read_terminfo("dumb-emacs-ansi")) {
        EXPECT_TRUE(emacs->is_hard_copy);
    }
}

}  // namespace
