#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace doxcrunch {

// The doxcrunch command: `arguments` without the program name. Output files are
// written directly; everything else goes to `out` (results without -o, the
// help) and `error` (messages). Returns the exit status.
int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error);

}  // namespace doxcrunch
