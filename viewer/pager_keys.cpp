/*
 * Turns one key press at a time into an action for the pager, with the half-typed state (a pending
 * number, a first Z) kept in the caller's PagerTyping between calls. A key is tried first as part
 * of ZZ, then as a digit or an edit of the number, then as a command. What is left goes out as a
 * viewer key, translated from less's letters where there is a match. So 4, 2, G gives two kDigits
 * actions and then kLine with 42.
 */
#include "viewer/pager_keys.h"

#include <charconv>

#include "input/keys.h"

namespace viewer {

namespace {

// Control keys by the letter typed with Ctrl: Ctrl-A is 1, Ctrl-Z 26.
constexpr std::int16_t control(char letter) {
    return static_cast<std::int16_t>(letter - 'A' + 1);
}

// The key of the viewer that a key of less's stands for, or 0.
std::int16_t viewer_key_for(std::int16_t key) {
    switch (key) {
        case ' ':
        case 'f':
        case control('F'):
        case control('V'):
            return input::kKeyPageDown;
        case 'b':
        case control('B'):
            return input::kKeyPageUp;
        case 'j':
        case 'e':
        case control('N'):
        case control('E'):
        case input::kKeyEnter:
        case control('J'):
            return input::kKeyDown;
        case 'k':
        case 'y':
        case control('P'):
        case control('Y'):
            return input::kKeyUp;
        case 'g':
        case '<':
            return input::kKeyHome;
        case 'G':
        case '>':
            return input::kKeyEnd;
        default:
            return 0;
    }
}

PagerAction command(PagerCommand what) {
    PagerAction action;
    action.command = what;
    return action;
}

PagerAction with_number(PagerCommand what, long number) {
    PagerAction action = command(what);
    action.number = number;
    return action;
}

// from_chars leaves the 0 in place when there are no digits or the value doesn't fit a long, so a
// bare % asks for 0 percent.
long number_of(const std::string& digits) {
    long number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
}

}  // namespace

PagerAction pager_action(PagerTyping& typing, std::int16_t key) {
    // ZZ ends, as in less; a Z followed by anything else is dropped.
    const bool after_z = typing.after_z;
    // Cleared before any return, so the two Zs must be adjacent: Z, j, Z does not quit.
    typing.after_z = false;
    if (key == 'Z') {
        if (after_z) {
            return command(PagerCommand::kQuit);
        }
        typing.after_z = true;
        typing.digits.clear();
        return command(PagerCommand::kNothing);
    }
    if (key >= '0' && key <= '9') {
        // Digits past the limit are swallowed, yet still answered with kDigits.
        if (typing.digits.size() < kMaxPagerDigits) {
            typing.digits.push_back(static_cast<char>(key));
        }
        return command(PagerCommand::kDigits);
    }
    // With no number pending, both keys fall through: Esc then quits, and Backspace goes on as a
    // viewer key.
    if (!typing.digits.empty() && (key == input::kKeyBackspace || key == input::kKeyEsc)) {
        // Esc drops the number rather than ending the program.
        if (key == input::kKeyEsc) {
            typing.digits.clear();
        } else {
            typing.digits.pop_back();
        }
        return command(PagerCommand::kDigits);
    }
    // Any key that gets this far uses up the number, even one that ignores it: 5 then j moves as a
    // plain j.
    const std::string digits = typing.digits;
    typing.digits.clear();
    switch (key) {
        case input::kKeyEsc:
        case 'q':
        case 'Q':
            return command(PagerCommand::kQuit);
        case 'g':
        case 'G':
            if (!digits.empty()) {
                return with_number(PagerCommand::kLine, number_of(digits));
            }
            // Without a number, g and G go on to viewer_key_for and become Home and End.
            break;
        case '%':
        case 'p':
            // Without a number, less goes to the start.
            return with_number(PagerCommand::kPercent, number_of(digits));
        case '/':
        case input::kKeyF1:
            return command(PagerCommand::kSearch);
        case 'n':
            return command(PagerCommand::kSearchAgain);
        case '=':
        case control('G'):
            return command(PagerCommand::kWhere);
        case 'h':
        case 'H':
            return command(PagerCommand::kHelp);
        case 'F':
            return command(PagerCommand::kFollow);
        default:
            break;
    }
    PagerAction action = command(PagerCommand::kViewerKey);
    const std::int16_t mapped = viewer_key_for(key);
    // A key with no less meaning keeps its own code.
    action.key = mapped != 0 ? mapped : key;
    return action;
}

}  // namespace viewer
