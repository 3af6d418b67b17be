#include "console/terminal/terminal_abilities.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace console {

namespace {

// Code page 437 goes out as Unicode when the locale's character set is UTF-8.
// A name that says its character set is taken at its word; any other is
// looked up in the locale, which is loaded and put back, so nothing else in
// the program sees it.
bool locale_is_utf8() {
    if (const auto named = utf8_by_locale_name(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                               std::getenv("LANG"))) {
        return *named;
    }
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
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

// The cursor address that the renderer sends, CUP, for row 12 and column
// 22; padding ($<...>, a delay for old terminals) is not part of it.
bool is_ansi_cursor_address(const std::string& sample) {
    std::string bytes;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        if (sample.compare(i, 2, "$<") == 0) {
            const std::size_t end = sample.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        bytes += sample[i];
    }
    return bytes == "\x1b[12;22H";
}

// Colours and looks from the terminal's entry. A terminal of 8 colours gets
// the bright ones too (90-97), as every colour terminal in use shows them.
void take_entry(const TerminfoEntry& entry, TerminalAbilities& abilities) {
    if (entry.is_hard_copy || entry.generic || entry.cursor_address_sample.empty()) {
        abilities.refusal = TerminalRefusal::kNoCursorAddressing;
    } else if (!is_ansi_cursor_address(entry.cursor_address_sample)) {
        abilities.refusal = TerminalRefusal::kOtherCursorMoves;
    }
    abilities.render.colour = entry.colours >= 8;
    abilities.render.background_erase = entry.background_erase;
    abilities.render.reverse_video = entry.reverse_video;
    abilities.render.bold = entry.bold;
    abilities.render.blink = entry.blink;
}

}  // namespace

std::optional<bool> utf8_by_locale_name(const char* all, const char* ctype, const char* lang) {
    // The character type's locale: the first of these that is set and not
    // empty, the C locale when none is.
    const char* name = "C";
    for (const char* value : {all, ctype, lang}) {
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    const std::string_view text = name;
    if (text == "C" || text == "POSIX") {
        return false;  // ASCII
    }
    // language[_territory][.codeset][@modifier]
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string codeset(text.substr(dot + 1, text.find('@', dot) - dot - 1));
    if (codeset.empty()) {
        return std::nullopt;
    }
    return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "utf8") == 0;
}

std::string tidied_terminal_name(const char* term) {
    std::string name = term != nullptr ? term : "";
    const std::size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

TerminalEnvironment current_environment() {
    TerminalEnvironment environment;
    environment.term = std::getenv("TERM");
    environment.colour_term = std::getenv("COLORTERM");
    environment.screen_session = std::getenv("STY");
    environment.no_colour = std::getenv("NO_COLOR");
    environment.utf8_locale = locale_is_utf8();
    if (environment.term != nullptr && *environment.term != '\0') {
        environment.entry = read_terminfo(environment.term);
        const std::string tidied = tidied_terminal_name(environment.term);
        if (!environment.entry && !tidied.empty() && tidied != environment.term) {
            environment.entry = read_terminfo(tidied);
        }
    }
    return environment;
}

// A terminal that terminfo does not know (a new one whose entry is not
// installed, or no TERM at all) is taken for an ANSI terminal of 16 colours:
// every terminal in use today is one.
TerminalAbilities read_abilities(const TerminalEnvironment& environment) {
    TerminalAbilities abilities;
    if (environment.entry) {
        take_entry(*environment.entry, abilities);
    }
    // NO_COLOR set to anything but nothing asks for no colours at all.
    if (environment.no_colour != nullptr && *environment.no_colour != '\0') {
        abilities.render.colour = false;
    }
    const char* colour_term = environment.colour_term;
    abilities.render.truecolor =
        abilities.render.colour && colour_term != nullptr &&
        (std::strcmp(colour_term, "truecolor") == 0 || std::strcmp(colour_term, "24bit") == 0);
    abilities.render.utf8 = environment.utf8_locale;
    abilities.mouse = has_mouse(environment);
    return abilities;
}

}  // namespace console
