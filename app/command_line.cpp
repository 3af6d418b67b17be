/*
 * Turns the program's arguments into one answer: run the reader with these settings, or print a
 * text and end with a status. A table of options and an operand handler are given to the shared
 * parser, and both write into the answer as the arguments are read. Checks that depend on the
 * whole line, such as an encoding without a file, wait until the parser is done. Nothing here
 * prints or opens a file; the caller does that from the answer's fields. The name used in the
 * texts is worked out separately, from the path the program was run as.
 */
#include "app/command_line.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "command_line/parser.h"
#include "files/files.h"
#include "format/code_page.h"
#include "format/cp437.h"
#include "version/version.h"

namespace app {

namespace {

// One screen: what the program is, its keys, where its text comes from and
// what its exit statuses mean. The manual page says the same at length.
constexpr char kHelp[] =
    "Usage: doxview [--view] [--framed] [+LINE] [FILE]\n"
    "A full-screen 80x25 reader for the document carried inside this program,\n"
    "or for FILE (\"-\" is standard input), in a terminal of at least 80 columns\n"
    "and 24 rows. The document opens on a menu (Up, Down and Enter choose): read\n"
    "it, or write it to ASCII.DOX (its code page, CR LF line ends). FILE opens in\n"
    "the viewer as a pager does, as doxpack(1) packs it, in a code page to suit.\n"
    "Keys in the viewer, and less's beside them when it shows FILE:\n"
    "  Up, Down, mouse, wheel  one line     k y Ctrl-P, j e Enter Ctrl-N\n"
    "  PgUp, PgDn              one page     b Ctrl-B, Space f Ctrl-F Ctrl-V\n"
    "  Home, End               first, last  g <, G >; NUMBER g: line NUMBER\n"
    "  F1  search; Space: next match        /; n again; NUMBER %: per cent\n"
    "  F2  print; Ctrl-X stops it           = where; h all keys; F follow\n"
    "  Esc leave the viewer                 q Q ZZ\n"
    "Options:\n"
    "  --view           straight to the viewer, as FILE always goes; Esc ends\n"
    "  --framed         FILE inside the program's own menu and closing screen\n"
    "  +LINE            open the viewer at line LINE (of FILE, however wrapped)\n"
    "  --encoding NAME  read FILE as NAME (ISO-8859-1, CP1251, IBM437 ...)\n"
    "  --codepage CP    show FILE in code page CP (437, 850, 852, 866 ...)\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "Exit status: 0 after Esc or the farewell line; 1 when there is no terminal\n"
    "or FILE cannot be read; 2 for a bad argument; 255 when ASCII.DOX cannot be\n"
    "written. See doxview(1) for more.\n";

// The message may quote an argument as it was typed, so control characters are taken out before it
// can reach a terminal. `run_reader` keeps its default of false, which makes the caller print and
// end.
CommandLineAnswer usage_error(const std::string& name, const std::string& message) {
    CommandLineAnswer answer;
    answer.error = command_line::usage_error(name, files::without_controls(message));
    answer.status = kStatusUsage;
    return answer;
}

// The help with the program's own name in its usage line.
std::string help_text(const std::string& name) {
    const std::string_view text = kHelp;
    // Only the length of this prefix is used, to cut it off the help text, so it must stay equal
    // to the opening of kHelp. With the name "guide" the first line becomes "Usage: guide [--view]
    // ...".
    const std::string_view usage = "Usage: doxview";
    return "Usage: " + name + std::string(text.substr(usage.size()));
}

// The line number of "+N", or nothing when N is not a whole number from 1.
std::optional<long> line_number(const std::string& argument) {
    long line = 0;
    // Skips the "+", so the argument must not be empty.
    const char* first = argument.data() + 1;
    const char* last = argument.data() + argument.size();
    // from_chars takes no plus sign or leading space and reports overflow as an error. "+12x"
    // parses 12 but stops before the end, and "+-3" parses to -3, below 1; both are refused.
    const auto [end, error] = std::from_chars(first, last, line);
    if (first == last || error != std::errc() || end != last || line < 1) {
        return std::nullopt;
    }
    return line;
}

}  // namespace

std::string program_name(const char* argv0, bool stock_screens) {
    if (stock_screens || argv0 == nullptr) {
        return kStockName;
    }
    std::string_view name = argv0;
    // "/usr/bin/guide" has its last slash at 8, so nine characters go and "guide" is left. A path
    // that ends in a slash leaves an empty name, which the last return replaces.
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    for (std::size_t at = 0; at < name.size();) {
        const format::Utf8Character character = format::decode_utf8(bytes, name.size(), at);
        const long point = character.code_point;
        // A zero length must return here, since `at` would not move and the loop would never end.
        // The ranges refused are the control characters below 0x20 and from 0x7F to 0x9F.
        if (character.length == 0 || point < 0x20 || (point >= 0x7F && point < 0xA0)) {
            return kStockName;
        }
        at += character.length;
    }
    return name.empty() ? kStockName : std::string(name);
}

CommandLineAnswer read_command_line(const std::vector<std::string>& arguments,
                                    const std::string& name) {
    CommandLineAnswer answer;
    // Holds only for the answer returned at the very end; help, version and errors each return a
    // fresh one.
    answer.run_reader = true;
    bool help = false;
    bool version = false;
    bool have_file = false;
    const command_line::Option table[] = {
        command_line::final_flag({"help", 'h'}, help),
        command_line::final_flag({"version", 'V'}, version),
        command_line::flag("view", answer.view_only),
        command_line::flag("framed", answer.framed),
        command_line::with_value("encoding", "an encoding (ISO-8859-1, CP1251 ...)",
                                 [&](const std::string& value) -> std::optional<std::string> {
                                     // An empty encoding in the answer means that none was given,
                                     // so an empty value has to be refused here or it would be
                                     // silently ignored.
                                     if (value.empty()) {
                                         return "--encoding needs an encoding (ISO-8859-1, "
                                                "CP1251 ...)";
                                     }
                                     answer.encoding = value;
                                     return std::nullopt;
                                 }),
        command_line::with_value("codepage", "a code page (437, 850, 866 ...)",
                                 [&](const std::string& value) -> std::optional<std::string> {
                                     // A page that is not known is refused with the list of those
                                     // that are, so 0 in the answer keeps its meaning of not
                                     // chosen.
                                     const auto page = format::parse_code_page(value);
                                     if (!page) {
                                         return "--codepage takes one of " +
                                                format::code_page_list() + ", not '" + value + "'";
                                     }
                                     answer.code_page = *page;
                                     return std::nullopt;
                                 }),
    };
    // "+N" is the line to open at, up to "--"; after it, a file's name.
    const auto operand = [&](const std::string& argument,
                             bool options_ended) -> std::optional<std::string> {
        // A lone "+" is too short for a line number and is taken as a file name. When several +N
        // are given, the last one wins.
        if (!options_ended && argument.size() > 1 && argument[0] == '+') {
            const std::optional<long> line = line_number(argument);
            if (!line) {
                return "'" + argument + "' is no line number (+1 is the first line)";
            }
            answer.first_line = *line;
            return std::nullopt;
        }
        // A flag of its own, not the name being empty, records that a file was given, so an empty
        // argument still counts as one and gets its own error below.
        if (have_file) {
            return "one text file only ('" + answer.file + "', '" + argument + "')";
        }
        have_file = true;
        answer.file = argument;
        return std::nullopt;
    };
    // On a refusal the partly filled answer is dropped.
    if (const auto refusal = command_line::read(arguments, table, operand)) {
        return usage_error(name, *refusal);
    }
    if (help) {
        CommandLineAnswer shown;
        shown.output = help_text(name);
        return shown;
    }
    if (version) {
        CommandLineAnswer shown;
        // A reader of another name has the project version as its own,
        // without the build's git description, which the doxview it was
        // made with names.
        const std::string full = doxview_version();
        // Cuts the version at its first space: for "A B" the name is followed by "A (made with
        // doxview A B)". Without a space, find gives npos and substr keeps the whole string.
        shown.output = name == kStockName ? name + " " + full + "\n"
                                          : name + " " + full.substr(0, full.find(' ')) +
                                                " (made with doxview " + full + ")\n";
        return shown;
    }
    if (have_file && answer.file.empty()) {
        return usage_error(name, "an empty file name");
    }
    // Checked only now because FILE may come after its options.
    if (!have_file && (!answer.encoding.empty() || answer.code_page != 0)) {
        return usage_error(name, "--encoding and --codepage are for reading a FILE");
    }
    return answer;
}

}  // namespace app
