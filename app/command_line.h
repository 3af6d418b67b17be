#pragma once

#include <string>
#include <vector>

namespace app {

// What the command line asks of the program. With no arguments it takes the
// terminal and runs the reader; otherwise it prints one text (help, version
// or a usage error) and ends without ever touching the terminal.
struct CommandLineAnswer {
    bool run_reader = false;
    std::string output;  // for standard output
    std::string error;   // for standard error
    int status = 0;
};

constexpr int kStatusUsage = 2;

// Reads the arguments after the program name, in order: the first one that
// is -h/--help or -V/--version answers, and the first one that is neither is
// refused.
CommandLineAnswer read_command_line(const std::vector<std::string>& arguments);

}  // namespace app
