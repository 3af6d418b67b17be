/*
 * Turns a key script into the list of Inputs that ScriptConsole plays. parse_keys splits the
 * script at white space and takes each word one of two ways: a text: word goes to typed_text,
 * which adds one Input per character, and another word loses its repeat count and goes to
 * named_input. The first fault ends the parse and drops the inputs gathered so far.
 */
#include "tools/doxshot/keys.h"

#include <cctype>
#include <charconv>
#include <sstream>
#include <string_view>

#include "console/scan_codes.h"

namespace doxshot {

namespace {

// The limit holds for one word, not the whole script: up*1000 is taken, up*1001 refused.
constexpr int kMaxRepeat = 1000;

struct Named {
    // Must be in lower case, since named_input lowers the script's word before comparing.
    std::string_view name;
    std::uint8_t code;  // the ASCII code, or 0 for an extended key
    std::uint8_t scan;  // the scan code of an extended key
};

constexpr Named kNames[] = {
    {"enter", 13, 0},
    {"esc", 27, 0},
    {"escape", 27, 0},
    {"space", ' ', 0},
    {"tab", 9, 0},
    {"backspace", 8, 0},
    {"up", 0, console::kScanUp},
    {"down", 0, console::kScanDown},
    {"left", 0, console::kScanLeft},
    {"right", 0, console::kScanRight},
    {"pgup", 0, console::kScanPageUp},
    {"pgdn", 0, console::kScanPageDown},
    {"home", 0, console::kScanHome},
    {"end", 0, console::kScanEnd},
    {"ins", 0, console::kScanInsert},
    {"del", 0, console::kScanDelete},
    {"f1", 0, console::kScanF1},
    {"f2", 0, console::kScanF1 + 1},
    {"f3", 0, console::kScanF1 + 2},
    {"f4", 0, console::kScanF1 + 3},
    {"f5", 0, console::kScanF1 + 4},
    {"f6", 0, console::kScanF1 + 5},
    {"f7", 0, console::kScanF1 + 6},
    {"f8", 0, console::kScanF1 + 7},
    {"f9", 0, console::kScanF1 + 8},
    {"f10", 0, console::kScanF1 + 9},
    {"f11", 0, console::kScanF11},
    {"f12", 0, console::kScanF12},
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // std::tolower is undefined for negative values, which a plain char above 127 can be,
        // hence the cast through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The input one key word names, or false when it names none.
bool named_input(std::string_view word, Input& input) {
    // Tested before the word is lowered, so that A gives 65 and a gives 97.
    if (word.size() == 1 && word[0] > ' ' && word[0] < 0x7F) {
        input.bytes = {static_cast<std::uint8_t>(word[0])};
        return true;
    }
    const std::string name = lower(word);
    if (name == "wheel-down" || name == "wheel-up") {
        // The bytes stay empty, and that is how ScriptConsole tells a wheel notch from a key.
        input.wheel = name == "wheel-down" ? 1 : -1;
        return true;
    }
    for (const Named& named : kNames) {
        if (named.name == name) {
            // Enter becomes {13}, Up becomes {0, kScanUp}.
            input.bytes = named.code != 0 ? std::vector<std::uint8_t>{named.code}
                                          : std::vector<std::uint8_t>{0, named.scan};
            return true;
        }
    }
    return false;
}

// text:CHARACTERS typed key by key. Only printable ASCII: a code above 127
// would share its key code with an extended key (100 + scan code), so no
// screen takes one and the terminal face drops them too.
bool typed_text(std::string_view text, std::vector<Input>& inputs, std::string& error) {
    for (const char character : text) {
        // Where char is signed, a byte above 127 is negative and fails the first test; where it is
        // unsigned, the second catches it.
        if (character <= ' ' || character >= 0x7F) {
            error = "text:" + std::string(text) + ": only printable ASCII characters can be typed";
            return false;
        }
        inputs.push_back(Input{{static_cast<std::uint8_t>(character)}, 0});
    }
    return true;
}

}  // namespace

std::vector<Input> parse_keys(const std::string& script, std::string& error) {
    std::vector<Input> inputs;
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        // Comes before the search for a star, so text:a*3 types the three characters a, * and 3.
        if (word.rfind("text:", 0) == 0) {
            const std::string_view text = std::string_view(word).substr(5);
            if (text.empty()) {
                error = "text: needs the characters to type";
                return {};
            }
            if (!typed_text(text, inputs, error)) {
                return {};
            }
            continue;
        }
        std::string_view name = word;
        int count = 1;
        // The last star counts, and one in first place is no repeat: * alone is the star key, and
        // **3 is that key three times.
        const std::size_t star = word.rfind('*');
        if (star != std::string::npos && star > 0) {
            name = std::string_view(word).substr(0, star);
            const std::string_view digits = std::string_view(word).substr(star + 1);
            const auto [end, fault] =
                std::from_chars(digits.data(), digits.data() + digits.size(), count);
            // The number must fill the rest of the word: up* has no digits, up*2x stops short of
            // the end, and a number too large for int sets the fault.
            if (digits.empty() || fault != std::errc() || end != digits.data() + digits.size() ||
                count < 1 || count > kMaxRepeat) {
                error = "'" + word + "': a repeat is *1 to *" + std::to_string(kMaxRepeat);
                return {};
            }
        }
        Input input;
        if (!named_input(name, input)) {
            error = "unknown key name '" + std::string(name) + "'";
            return {};
        }
        inputs.insert(inputs.end(), static_cast<std::size_t>(count), input);
    }
    return inputs;
}

}  // namespace doxshot
