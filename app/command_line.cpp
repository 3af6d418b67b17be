#include "app/command_line.h"

#include "version/version.h"

namespace app {

namespace {

// One screen: what the program is, its keys, where its text comes from and
// what its exit statuses mean. The manual page says the same at length.
constexpr char kHelp[] =
    "Usage: doxview [OPTION]\n"
    "A full-screen 80x25 reader for the one document carried inside this\n"
    "program. It opens on a menu: read the document in the viewer, or write it\n"
    "to ASCII.DOX in the current directory (code page 437, CR LF line ends).\n"
    "Run it with no option in a terminal of at least 80 columns and 24 rows.\n"
    "\n"
    "Keys in the viewer:\n"
    "  Up, Down, mouse, wheel  one line           F1   search; Space: next match\n"
    "  PgUp, PgDn              one page           F2   print; Ctrl-X stops it\n"
    "  Home, End               first, last page   Esc  leave the viewer\n"
    "On the menu Up, Down and Enter choose; on the closing screen any key ends.\n"
    "\n"
    "The document is built into the executable. doxpack(1) makes a copy of the\n"
    "program that carries your own text, and reads the text of one back out.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit status: 0 after the farewell line; 1 when there is no terminal to run\n"
    "on; 2 for a bad argument; 255 when ASCII.DOX cannot be written.\n"
    "See doxview(1) for more.\n";

}  // namespace

CommandLineAnswer read_command_line(const std::vector<std::string>& arguments) {
    CommandLineAnswer answer;
    if (arguments.empty()) {
        answer.run_reader = true;
        return answer;
    }
    const std::string& argument = arguments.front();
    if (argument == "-h" || argument == "--help") {
        answer.output = kHelp;
    } else if (argument == "-V" || argument == "--version") {
        answer.output = std::string("doxview ") + doxview_version() + "\n";
    } else {
        answer.error = "doxview: unrecognised argument '" + argument + "'\nTry 'doxview --help'.\n";
        answer.status = kStatusUsage;
    }
    return answer;
}

}  // namespace app
