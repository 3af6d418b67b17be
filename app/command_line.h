#pragma once

#include <string>
#include <vector>

#include "command_line/parser.h"

namespace app {

// What the command line asks of the program: to take the terminal and run
// the reader, on the built-in document or a text file, or to print one text
// (help, version or a usage error) and end without ever touching the
// terminal.
struct CommandLineAnswer {
    bool run_reader = false;
    // The text file to read instead of the built-in document ("-" is
    // standard input), or empty.
    std::string file;
    // --view: straight to the viewer, and out at Esc.
    bool view_only = false;
    // --framed: a file shown inside the program's own menu, closing screen
    // and farewell line.
    bool framed = false;
    // +N: the line, from 1, that the viewer opens at.
    long first_line = 1;
    // --encoding NAME: what FILE is written in (an iconv name), instead of
    // the guess; --codepage NAME: the code page to show it in (0: chosen).
    std::string encoding;
    int code_page = 0;
    std::string output;  // for standard output
    std::string error;   // for standard error
    int status = 0;
};

constexpr int kStatusUsage = command_line::kStatusUsage;

// The stock reader's name, the one it always gives itself.
constexpr const char* kStockName = "doxview";

// The name a reader gives itself in its help, version and usage errors:
// the last part of the name it was run as (`argv0`) when its screens are
// its own, else doxview; doxview too for an empty name or one with a
// control character or bytes that are not UTF-8.
std::string program_name(const char* argv0, bool stock_screens);

// Reads the arguments after the program name, in order, options anywhere
// among them: the first one that is -h/--help or -V/--version answers, and
// the first bad one (an unknown option, a second file, a +N that is no line
// number) is refused. "--" ends the options, so that a file may be called
// "-x" or "+3". The answers name the program `name`; a reader of another
// name says it was made with doxview in its version.
CommandLineAnswer read_command_line(const std::vector<std::string>& arguments,
                                    const std::string& name = kStockName);

}  // namespace app
