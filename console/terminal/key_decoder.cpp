#include "console/terminal/key_decoder.h"

#include <cstring>

#include "console/console.h"
#include "format/code_page.h"
#include "format/cp437.h"

namespace console {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// A length of 0 from a unit parser means "the bytes end inside this unit".
constexpr std::size_t kIncomplete = 0;

// The modifiers a terminal sends with a key, as bits; a modifier number
// that no terminal sends makes the key no key at all.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMalformed = -1;

// The PC's scan code for an extended key with `modifiers` held: F1-F10 and
// the cursor and page keys with Ctrl have codes of their own, which no key
// set of the program holds, so a modified F1 never opens the search. Every
// other key reads as itself, its modifiers dropped.
std::uint8_t modified_scan(std::uint8_t scan, int modifiers) {
    if (scan >= kScanF1 && scan < kScanF1 + 10) {
        const int index = scan - kScanF1;
        if ((modifiers & kAlt) != 0) {
            return static_cast<std::uint8_t>(kScanAltF1 + index);
        }
        if ((modifiers & kCtrl) != 0) {
            return static_cast<std::uint8_t>(kScanCtrlF1 + index);
        }
        if ((modifiers & kShift) != 0) {
            return static_cast<std::uint8_t>(kScanShiftF1 + index);
        }
        return scan;
    }
    if ((modifiers & kCtrl) == 0 || (modifiers & kAlt) != 0) {
        return scan;
    }
    switch (scan) {
        case kScanLeft:
            return kScanCtrlLeft;
        case kScanRight:
            return kScanCtrlRight;
        case kScanEnd:
            return kScanCtrlEnd;
        case kScanPageDown:
            return kScanCtrlPageDown;
        case kScanHome:
            return kScanCtrlHome;
        case kScanPageUp:
            return kScanCtrlPageUp;
        case kScanUp:
            return kScanCtrlUp;
        case kScanDown:
            return kScanCtrlDown;
        default:
            return scan;
    }
}

struct Output {
    KeyDecoder& state;
    DecodedInput& result;
    // The modifiers of the key being decoded.
    int modifiers = 0;

    void key(std::uint8_t code) { result.keys.push_back(code); }
    // Adds modifier bits; a malformed modifier stays malformed.
    void hold(int bits) {
        modifiers = modifiers == kMalformed || bits == kMalformed ? kMalformed : modifiers | bits;
    }
    void extended(std::uint8_t scan) {
        if (modifiers == kMalformed) {
            return;
        }
        result.keys.push_back(0);
        result.keys.push_back(modified_scan(scan, modifiers));
    }
};

bool is_letter(std::uint8_t b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

std::uint8_t letter_scan(std::uint8_t b) {
    const int index = (b >= 'a') ? b - 'a' : b - 'A';
    return kScanAltLetter[index];
}

// A character outside ASCII, typed or pasted, is read whole. In code page
// 437 it is dropped: the program takes no character above 126 as input
// there. In another code page a letter of it is delivered as its byte, an
// ordinary key all the same (the 0 before a scan code tells the extended
// keys apart); anything else is dropped. Returns the bytes read.
std::size_t typed_character(Output& out, const std::uint8_t* bytes, std::size_t count,
                            std::size_t i, bool count_in_paste) {
    const format::Utf8Character unit = format::decode_utf8(bytes, count, i);
    if (unit.length == kIncomplete || unit.code_point < 0 ||
        out.state.code_page == format::kDefaultCodePage) {
        return unit.length;
    }
    const int code =
        format::unicode_to_code_page(out.state.code_page, static_cast<char32_t>(unit.code_point));
    if (code >= 128 &&
        format::is_code_page_letter(out.state.code_page, static_cast<std::uint8_t>(code))) {
        if (!count_in_paste) {
            out.key(static_cast<std::uint8_t>(code));
        } else if (out.state.pasted < kLongestPaste) {
            out.key(static_cast<std::uint8_t>(code));
            ++out.state.pasted;
        }
    }
    return unit.length;
}

// An ordinary byte: Enter arrives as CR (or LF from some terminals),
// Backspace as DEL; NUL is the BIOS's Ctrl-@ key, 0 then scan code 3, since a
// bare 0 would announce an extended key.
void deliver_plain(Output& out, std::uint8_t b) {
    if (b == 0) {
        out.extended(kScanCtrlAt);
    } else if (b == 127) {
        out.key(8);
    } else if (b == '\n') {
        out.key(13);
    } else {
        out.key(b);
    }
}

enum class SequenceKind { kCsi, kSs3, kLinuxFunction, kX10Mouse, kAltO, kBroken };

// An escape sequence from the terminal: ESC [ or ESC O, parameter bytes
// (0x30-0x3F), intermediate bytes (0x20-0x2F) and a final byte (0x40-0x7E);
// or one of the two irregular forms, the Linux console's ESC [ [ letter and
// the X10 mouse report ESC [ M and three bytes.
struct Sequence {
    std::size_t length = kIncomplete;
    SequenceKind kind = SequenceKind::kBroken;
    std::string parameters;
    bool has_intermediates = false;
    std::uint8_t final_byte = 0;
    std::uint8_t mouse[3] = {0, 0, 0};
};

Sequence parse_sequence(const std::uint8_t* bytes, std::size_t count, std::size_t start) {
    Sequence sequence;
    const bool csi = bytes[start + 1] == '[';
    std::size_t i = start + 2;
    if (i >= count) {
        return sequence;
    }
    if (csi && bytes[i] == 'M') {
        if (count - (i + 1) < 3) {
            return sequence;
        }
        sequence.kind = SequenceKind::kX10Mouse;
        std::memcpy(sequence.mouse, bytes + i + 1, 3);
        sequence.length = i + 4 - start;
        return sequence;
    }
    if (csi && bytes[i] == '[') {
        if (i + 1 >= count) {
            return sequence;
        }
        const std::uint8_t letter = bytes[i + 1];
        if (letter < 0x20 || letter >= 0x7F) {
            // Not a Linux console key: drop ESC [ [ and read on from there.
            sequence.length = i + 1 - start;
            return sequence;
        }
        sequence.kind = SequenceKind::kLinuxFunction;
        sequence.final_byte = letter;
        sequence.length = i + 2 - start;
        return sequence;
    }
    while (i < count && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
        sequence.parameters.push_back(static_cast<char>(bytes[i]));
        ++i;
    }
    const bool private_marker = !sequence.parameters.empty() && sequence.parameters[0] >= '<' &&
                                sequence.parameters[0] <= '?';
    while (i < count && bytes[i] >= 0x20 && bytes[i] <= 0x2F) {
        // rxvt ends its shifted editing keys with '$' (ESC [ 2 $ is
        // Shift+Insert), which would otherwise be an intermediate byte.
        if (csi && bytes[i] == '$' && !sequence.parameters.empty() && !private_marker) {
            break;
        }
        sequence.has_intermediates = true;
        ++i;
    }
    if (i >= count) {
        return sequence;
    }
    const std::uint8_t final_byte = bytes[i];
    if ((final_byte >= 0x40 && final_byte <= 0x7E) || (csi && final_byte == '$')) {
        sequence.kind = csi ? SequenceKind::kCsi : SequenceKind::kSs3;
        sequence.final_byte = final_byte;
        sequence.length = i + 1 - start;
        return sequence;
    }
    if (!csi && i == start + 2) {
        // ESC O and then something that cannot end a sequence: Alt+Shift+O.
        sequence.kind = SequenceKind::kAltO;
        sequence.length = 2;
        return sequence;
    }
    // A byte that has no place in a sequence: what came before it is a broken
    // sequence and goes; decoding resumes at that byte.
    sequence.length = i - start;
    return sequence;
}

// The numbers of a parameter string, "1;5" -> {1, 5}; missing ones are -1.
int parameter(const std::string& parameters, int index) {
    int current = 0;
    int value = -1;
    for (const char c : parameters) {
        if (c == ';' || c == ':') {
            if (current == index) {
                return value;
            }
            ++current;
            value = -1;
        } else if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 100000) {
                value = 100000;
            }
        }
    }
    return current == index ? value : -1;
}

// The modifier parameter of xterm's keys (ESC [ 1 ; m A, ESC [ n ; m ~):
// m - 1 holds Shift 1, Alt 2, Ctrl 4 and Meta 8, which is taken for Alt (it
// is the Alt key on most keyboards). No parameter is no modifier.
int modifier_bits(int parameter) {
    if (parameter < 0) {
        return 0;
    }
    if (parameter < 1 || parameter > 16) {
        return kMalformed;
    }
    const int bits = parameter - 1;
    return (bits & (kShift | kAlt | kCtrl)) | ((bits & 8) != 0 ? kAlt : 0);
}

// The editing and function keys of the form ESC [ n ~ (VT220, rxvt with ^ @ $
// for Ctrl and Shift, tmux, screen, the Linux console).
void deliver_numbered_key(Output& out, int number) {
    switch (number) {
        case 1:
        case 7:
            out.extended(kScanHome);
            break;
        case 2:
            out.extended(kScanInsert);
            break;
        case 3:
            out.extended(kScanDelete);
            break;
        case 4:
        case 8:
            out.extended(kScanEnd);
            break;
        case 5:
            out.extended(kScanPageUp);
            break;
        case 6:
            out.extended(kScanPageDown);
            break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            out.extended(static_cast<std::uint8_t>(kScanF1 + number - 11));
            break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            out.extended(static_cast<std::uint8_t>(kScanF1 + 5 + number - 17));
            break;
        case 23:
            out.extended(kScanF11);
            break;
        case 24:
            out.extended(kScanF12);
            break;
        case 200:
            out.state.in_paste = true;
            out.state.pasted = 0;
            break;
        default:
            break;  // 201 outside a paste, and keys the PC keyboard lacks
    }
}

// Keys named by the final byte alone, in both ESC [ and ESC O forms; rxvt
// sends a-d for Shift (ESC [) and Ctrl (ESC O) with the cursor keys.
bool deliver_lettered_key(Output& out, std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
        case 'a':
            out.extended(kScanUp);
            return true;
        case 'B':
        case 'b':
            out.extended(kScanDown);
            return true;
        case 'C':
        case 'c':
            out.extended(kScanRight);
            return true;
        case 'D':
        case 'd':
            out.extended(kScanLeft);
            return true;
        case 'H':
            out.extended(kScanHome);
            return true;
        case 'F':
            out.extended(kScanEnd);
            return true;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            out.extended(static_cast<std::uint8_t>(kScanF1 + final_byte - 'P'));
            return true;
        default:
            return false;
    }
}

// SGR mouse report: ESC [ < button ; column ; row, M for a press or motion,
// m for a release.
void deliver_sgr_mouse(Output& out, const Sequence& sequence) {
    const std::string numbers = sequence.parameters.substr(1);
    const int buttons = parameter(numbers, 0);
    const int column = parameter(numbers, 1);
    const int row = parameter(numbers, 2);
    if (buttons < 0 || column < 0 || row < 0 || parameter(numbers, 3) >= 0) {
        return;
    }
    out.result.mouse.push_back({buttons, column, row, sequence.final_byte == 'm'});
}

void deliver_sequence_keys(Output& out, const Sequence& sequence) {
    switch (sequence.kind) {
        case SequenceKind::kX10Mouse: {
            // Each byte is the value plus 32; no button (3) without motion
            // or wheel is the release.
            const int buttons = sequence.mouse[0] - 32;
            const bool release = (buttons & 3) == 3 && (buttons & (32 | 64)) == 0;
            out.result.mouse.push_back(
                {buttons, sequence.mouse[1] - 32, sequence.mouse[2] - 32, release});
            return;
        }
        case SequenceKind::kLinuxFunction:
            if (sequence.final_byte >= 'A' && sequence.final_byte <= 'E') {
                out.extended(static_cast<std::uint8_t>(kScanF1 + sequence.final_byte - 'A'));
            }
            return;
        case SequenceKind::kAltO:
            out.extended(letter_scan('o'));
            return;
        case SequenceKind::kBroken:
            return;
        case SequenceKind::kCsi:
            break;
        case SequenceKind::kSs3: {
            // Older xterms put the modifier alone after ESC O (ESC O 5 P is
            // Ctrl+F1), others as the second number; rxvt sends a-d for
            // Ctrl with the cursor keys.
            const std::string& parameters = sequence.parameters;
            const bool second = parameters.find(';') != std::string::npos;
            out.hold(modifier_bits(parameter(parameters, second ? 1 : 0)));
            if (sequence.final_byte >= 'a' && sequence.final_byte <= 'd') {
                out.hold(kCtrl);
            }
            if (deliver_lettered_key(out, sequence.final_byte)) {
                return;
            }
            // The keypad in application mode: Enter, operators and digits.
            if (sequence.final_byte == 'M') {
                out.key(13);
            } else if (sequence.final_byte == 'X') {
                out.key('=');
            } else if (sequence.final_byte >= 'j' && sequence.final_byte <= 'y') {
                out.key(static_cast<std::uint8_t>("*+,-./0123456789"[sequence.final_byte - 'j']));
            }
            return;
        }
    }
    const std::string& parameters = sequence.parameters;
    if (!parameters.empty() && parameters[0] == '<') {
        if ((sequence.final_byte == 'M' || sequence.final_byte == 'm') &&
            !sequence.has_intermediates) {
            deliver_sgr_mouse(out, sequence);
        }
        return;
    }
    if (sequence.has_intermediates || (!parameters.empty() && parameters[0] >= '<')) {
        return;  // answers to queries and other private sequences
    }
    const std::uint8_t final_byte = sequence.final_byte;
    out.hold(modifier_bits(parameter(parameters, 1)));
    if (final_byte == '~' || final_byte == '^' || final_byte == '@' || final_byte == '$') {
        // rxvt's own endings: ^ is Ctrl, $ Shift, @ both.
        out.hold(final_byte == '^'   ? kCtrl
                 : final_byte == '$' ? kShift
                 : final_byte == '@' ? kCtrl | kShift
                                     : 0);
        deliver_numbered_key(out, parameter(parameters, 0));
    } else if (final_byte == 'Z') {
        out.extended(kScanBackTab);
    } else {
        // rxvt sends a-d for Shift with the cursor keys.
        if (final_byte >= 'a' && final_byte <= 'd') {
            out.hold(kShift);
        }
        deliver_lettered_key(out, final_byte);
    }
}

// The keys of one sequence; `alt` is rxvt's Alt, the key's sequence after
// one more ESC. The modifiers end with the sequence.
void deliver_sequence(Output& out, const Sequence& sequence, bool alt = false) {
    out.modifiers = alt ? kAlt : 0;
    deliver_sequence_keys(out, sequence);
    out.modifiers = 0;
}

// Esc and what follows it: a sequence, Alt with a key, or Esc itself.
std::size_t escape_unit(Output& out, const std::uint8_t* bytes, std::size_t count, std::size_t i) {
    if (i + 1 >= count) {
        return kIncomplete;
    }
    const std::uint8_t next = bytes[i + 1];
    if (next == '[' || next == 'O') {
        const Sequence sequence = parse_sequence(bytes, count, i);
        if (sequence.length != kIncomplete) {
            deliver_sequence(out, sequence);
        }
        return sequence.length;
    }
    if (next == kEsc) {
        // rxvt sends Alt with a cursor or function key as ESC and the key's
        // own sequence; two Esc presses come as ESC ESC.
        if (i + 2 >= count) {
            return kIncomplete;
        }
        if (bytes[i + 2] == '[' || bytes[i + 2] == 'O') {
            const Sequence sequence = parse_sequence(bytes, count, i + 1);
            if (sequence.length == kIncomplete) {
                return kIncomplete;
            }
            deliver_sequence(out, sequence, true);
            return 1 + sequence.length;
        }
        out.key(kEsc);
        return 1;
    }
    if (is_letter(next)) {
        out.extended(letter_scan(next));
        return 2;
    }
    if ((next >= '0' && next <= '9') || next == '-' || next == '=') {
        const int offset = next == '0' ? 9 : (next == '-' ? 10 : (next == '=' ? 11 : next - '1'));
        out.extended(static_cast<std::uint8_t>(kScanAltDigit1 + offset));
        return 2;
    }
    if (next == 127 || next == 8) {
        out.extended(kScanAltBackspace);
        return 2;
    }
    if (next == '\r' || next == '\n') {
        out.extended(kScanAltEnter);
        return 2;
    }
    if (next == '\t') {
        out.extended(kScanAltTab);
        return 2;
    }
    if (next >= 0x80) {
        // Alt with a character outside ASCII: no PC key, dropped whole.
        const format::Utf8Character unit = format::decode_utf8(bytes, count, i + 1);
        return unit.length == kIncomplete ? kIncomplete : 1 + unit.length;
    }
    return 2;  // Alt with punctuation or a control key: no PC key
}

std::size_t normal_unit(Output& out, const std::uint8_t* bytes, std::size_t count, std::size_t i) {
    const std::uint8_t b = bytes[i];
    if (b == kEsc) {
        return escape_unit(out, bytes, count, i);
    }
    if (b < 0x80) {
        deliver_plain(out, b);
        return 1;
    }
    return typed_character(out, bytes, count, i, false);
}

// Inside a bracketed paste every byte is text up to ESC [ 2 0 1 ~. A paste
// types only its printable ASCII characters: the one text field holds one
// line of them, so line ends, tabs and other control bytes (Esc included) are
// dropped, and so pasted text never presses Enter, Esc or any other key that
// acts as a command. Past the first kLongestPaste characters the paste is
// read and dropped.
std::size_t paste_unit(Output& out, const std::uint8_t* bytes, std::size_t count, std::size_t i) {
    static constexpr std::uint8_t kPasteEnd[] = {kEsc, '[', '2', '0', '1', '~'};
    const std::uint8_t b = bytes[i];
    if (b == kEsc) {
        const std::size_t available = count - i;
        const std::size_t compared = available < sizeof kPasteEnd ? available : sizeof kPasteEnd;
        if (std::memcmp(bytes + i, kPasteEnd, compared) != 0) {
            return 1;
        }
        if (compared < sizeof kPasteEnd) {
            return kIncomplete;
        }
        out.state.in_paste = false;
        return sizeof kPasteEnd;
    }
    if (b >= 0x80) {
        return typed_character(out, bytes, count, i, true);
    }
    if (b >= 0x20 && b < 0x7F && out.state.pasted < kLongestPaste) {
        out.key(b);
        ++out.state.pasted;
    }
    return 1;
}

// The unit at `i` is unfinished and no more bytes came in time: settle it.
std::size_t settle_unit(Output& out, const std::uint8_t* bytes, std::size_t count, std::size_t i) {
    const std::size_t rest = count - i;
    if (bytes[i] != kEsc) {
        return rest;  // the start of a UTF-8 character
    }
    if (out.state.in_paste) {
        if (rest == 1) {
            // A lone Esc during a paste whose end never came: the user's key,
            // and the paste is over.
            out.state.in_paste = false;
            out.key(kEsc);
        }
        return rest;
    }
    if (rest == 1) {
        out.key(kEsc);
        return 1;
    }
    if (bytes[i + 1] == kEsc) {
        out.key(kEsc);
        return 1;
    }
    if (rest == 2 && bytes[i + 1] == 'O') {
        out.extended(letter_scan('o'));
        return 2;
    }
    return rest;
}

}  // namespace

DecodedInput decode_input(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count,
                          bool at_timeout) {
    DecodedInput result;
    Output out{decoder, result};
    std::size_t i = 0;
    while (i < count) {
        std::size_t used =
            decoder.in_paste ? paste_unit(out, bytes, count, i) : normal_unit(out, bytes, count, i);
        if (used == kIncomplete) {
            if (!at_timeout) {
                result.incomplete = true;
                break;
            }
            used = settle_unit(out, bytes, count, i);
        }
        i += used;
    }
    result.consumed = i;
    return result;
}

}  // namespace console
