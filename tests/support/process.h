#pragma once

#include <string>
#include <vector>

namespace testing_support {

// How a program run by run_program() ended and what it wrote.
struct ProgramRun {
    std::string output;  // standard output
    std::string error;   // standard error
    int status = -1;     // exit status, or 128 + the signal that ended it
};

// Runs the executable `path` with `arguments` as a batch job would: in a
// session of its own, so that it has no controlling terminal and /dev/tty
// cannot be opened, with standard input from /dev/null. Standard output goes
// to `output_path` when one is given (such as /dev/full), else it is caught.
ProgramRun run_program(const std::string& path, const std::vector<std::string>& arguments,
                       const std::string& output_path = "");

}  // namespace testing_support
