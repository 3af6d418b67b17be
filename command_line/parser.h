#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The command line of every program of the project, read alike by
// getopt_long: "--output=FILE" and "--output FILE", "-oFILE" and "-o FILE";
// letters together ("-hV"); a long option shortened as long as it names one
// option; options anywhere among the operands, as GNU programs take them
// (until the first operand when POSIXLY_CORRECT is set); "--" ending the
// options, "-" and "+N" operands. Each program lists its options in a
// table of one entry each and is told of options and operands in the order
// they were given.
namespace command_line {

// The exit status of every program for a bad command line.
constexpr int kStatusUsage = 2;

// What an option or an operand does when it is met: nothing to say when it
// is taken, else why it is refused (without the program's name).
using Action = std::function<std::optional<std::string>(const std::string& value)>;

// An operand, and whether it came after "--" (so that "+3" there is a
// name, not a line).
using OperandAction =
    std::function<std::optional<std::string>(const std::string& operand, bool options_ended)>;

// How an option is written: "output" for --output, 'o' for -o; either may
// be left out (an empty name, a letter 0).
struct Names {
    Names(const char* long_name, char short_letter = 0) : name(long_name), letter(short_letter) {}
    std::string_view name;
    char letter = 0;
};

// One entry of a program's table. `needs` says what the value is ("a file
// name"), for an option that takes one; it is empty for one that takes
// none, whose action is given an empty text.
struct Option {
    Names names;
    std::string_view needs;
    Action action;
    // Help and version: the command line is read no further.
    bool final = false;
};

// The entries a table is made of.
// --name: sets `target`.
Option flag(Names names, bool& target);
// --name VALUE: `target` becomes VALUE (the last one given).
Option text(Names names, std::string& target, std::string_view needs = "a value");
Option text(Names names, std::optional<std::string>& target, std::string_view needs = "a value");
// --name VALUE, with VALUE given to `action`.
Option with_value(Names names, std::string_view needs, Action action);
// --help, --version: sets `target` and ends the reading, so that what
// follows is neither taken nor refused.
Option final_flag(Names names, bool& target);

// Reads `arguments` (without the program's name) against `table`, calling
// each option's action and `operand` in the order they were given, up to
// the first refusal or final option. Returns nothing when every argument
// was taken, else why not, for usage_error; the reader's own refusals:
//   unknown option '--frames'             (or '-x')
//   ambiguous option '--ex' (--extract or --extract-screens)
//   --output needs a file name            (the option as written: -o or --output)
//   option '--view' takes no value        (--view=1)
// getopt_long keeps its place in the C library, so reading is for one
// thread at a time.
std::optional<std::string> read(const std::vector<std::string>& arguments,
                                std::span<const Option> table, const OperandAction& operand);

// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help'.", each on its line: every
// bad command line of every program is said so, with kStatusUsage.
std::string usage_error(std::string_view program, std::string_view message);

}  // namespace command_line
