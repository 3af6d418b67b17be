#include "command_line/parser.h"

#include <getopt.h>

#include <cstdlib>
#include <utility>

namespace command_line {

namespace {

// getopt_long answers a long option with the value given in its table: the
// entry's index above every letter, so that either form finds its entry.
constexpr int kFirstLongCode = 256;

// getopt_long's answers besides an option's code.
constexpr int kOperandCode = 1;         // an operand, in order (the "-" below)
constexpr int kMissingValueCode = ':';  // an option without its value (the ":")
constexpr int kRefusedCode = '?';

// How an entry is written on the command line, as the user wrote it: a
// letter as -o, a long option by its whole name even when shortened.
std::string written(const Option& option, bool as_letter) {
    if (as_letter) {
        return std::string("-") + option.names.letter;
    }
    return "--" + std::string(option.names.name);
}

// The entry getopt_long's code or optopt names, or nothing.
const Option* entry_of(std::span<const Option> table, int code, bool& as_letter) {
    as_letter = code < kFirstLongCode;
    if (!as_letter) {
        const auto index = static_cast<std::size_t>(code - kFirstLongCode);
        return index < table.size() ? &table[index] : nullptr;
    }
    for (const Option& option : table) {
        if (code != 0 && option.names.letter == code) {
            return &option;
        }
    }
    return nullptr;
}

// Why a long option getopt_long refused without naming an entry is
// refused: no option begins so, or more than one does (getopt_long takes a
// shortened name only when it fits one option).
std::string unknown_long(std::span<const Option> table, std::string_view argument) {
    std::string_view name = argument.substr(2);
    name = name.substr(0, name.find('='));
    std::vector<std::string> fits;
    for (const Option& option : table) {
        if (!name.empty() && !option.names.name.empty() && option.names.name.starts_with(name)) {
            fits.push_back("--" + std::string(option.names.name));
        }
    }
    const std::string shown = "'--" + std::string(name) + "'";
    if (fits.size() < 2) {
        return "unknown option " + shown;
    }
    std::string list = fits.front();
    for (std::size_t at = 1; at < fits.size(); ++at) {
        list += (at + 1 == fits.size() ? " or " : ", ") + fits[at];
    }
    return "ambiguous option " + shown + " (" + list + ")";
}

}  // namespace

Option flag(Names names, bool& target) {
    return {names, "", [&target](const std::string&) -> std::optional<std::string> {
                target = true;
                return std::nullopt;
            }};
}

Option text(Names names, std::string& target, std::string_view needs) {
    return {names, needs, [&target](const std::string& value) -> std::optional<std::string> {
                target = value;
                return std::nullopt;
            }};
}

Option text(Names names, std::optional<std::string>& target, std::string_view needs) {
    return {names, needs, [&target](const std::string& value) -> std::optional<std::string> {
                target = value;
                return std::nullopt;
            }};
}

Option with_value(Names names, std::string_view needs, Action action) {
    return {names, needs, std::move(action)};
}

Option final_flag(Names names, bool& target) {
    Option option = flag(names, target);
    option.final = true;
    return option;
}

std::string usage_error(std::string_view program, std::string_view message) {
    const std::string name(program);
    return name + ": " + std::string(message) + "\nTry '" + name + " --help'.\n";
}

std::optional<std::string> read(const std::vector<std::string>& arguments,
                                std::span<const Option> table, const OperandAction& operand) {
    // "-": operands come back in order (code 1) rather than moved to the
    // end, so that the program meets them where they stand and knows which
    // came after "--"; ":": a missing value is told apart from an unknown
    // option, and getopt_long writes no message of its own.
    std::string letters = "-:";
    std::vector<std::string> names;
    names.reserve(table.size());
    for (const Option& option : table) {
        names.emplace_back(option.names.name);
        if (option.names.letter != 0) {
            letters += option.names.letter;
            letters += option.needs.empty() ? "" : ":";
        }
    }
    std::vector<struct option> long_options;
    long_options.reserve(table.size() + 1);
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (!names[index].empty()) {
            long_options.push_back({names[index].c_str(),
                                    table[index].needs.empty() ? no_argument : required_argument,
                                    nullptr, kFirstLongCode + static_cast<int>(index)});
        }
    }
    long_options.push_back({nullptr, 0, nullptr, 0});

    // getopt_long's argv, copies it may write: the program's name first
    // (read only for the messages it is told not to write), then the
    // arguments.
    std::vector<std::string> texts{"program"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());
    // Without the leading "-" getopt_long would stop at the first operand
    // when POSIXLY_CORRECT is set; with it, that is done here.
    const bool stop_at_operand = std::getenv("POSIXLY_CORRECT") != nullptr;

    // 0 starts getopt_long afresh, also after a reading that ended early.
    optind = 0;
    opterr = 0;
    bool stopped_at_operand = false;
    while (true) {
        const int code =
            getopt_long(argc, argv.data(), letters.c_str(), long_options.data(), nullptr);
        if (code == -1) {
            break;
        }
        if (code == kOperandCode) {
            if (auto refusal = operand(optarg, false)) {
                return refusal;
            }
            if (stop_at_operand) {
                stopped_at_operand = true;
                break;
            }
            continue;
        }
        bool as_letter = false;
        if (code == kRefusedCode) {
            // A known option refused is one given a value it does not take
            // (--view=1); else optopt is the unknown letter, or 0 for a long
            // option that fits none or more than one.
            const Option* refused = entry_of(table, optopt, as_letter);
            if (refused != nullptr) {
                return "option '" + written(*refused, false) + "' takes no value";
            }
            if (optopt != 0) {
                return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
            }
            return unknown_long(table, argv[optind - 1]);
        }
        const Option* option =
            entry_of(table, code == kMissingValueCode ? optopt : code, as_letter);
        if (option == nullptr) {
            return "unknown option '" + std::string(argv[optind - 1]) + "'";
        }
        if (code == kMissingValueCode) {
            return written(*option, as_letter) + " needs " + std::string(option->needs);
        }
        if (auto refusal = option->action(optarg != nullptr ? optarg : "")) {
            return refusal;
        }
        if (option->final) {
            return std::nullopt;
        }
    }
    // What follows "--", or every argument after the first operand when
    // POSIXLY_CORRECT stops there (where "--" too is an operand).
    for (int at = optind; at < argc; ++at) {
        if (auto refusal = operand(argv[at], !stopped_at_operand)) {
            return refusal;
        }
    }
    return std::nullopt;
}

}  // namespace command_line
