#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace doxshot {

// The doxshot command: `arguments` without the program name. Pictures go to
// the files named; the help to `out`, messages to `error`. Returns the exit
// status: 0, 1 for a file that cannot be read or written, 2 for a bad
// command line (an unknown option or key name). It runs the program's main
// sequence, so it can run once per process.
int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error);

}  // namespace doxshot
