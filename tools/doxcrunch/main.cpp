#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/doxcrunch/command_line.h"

int main(int argc, char** argv) try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return tools::finish_output("doxcrunch",
                                doxcrunch::run_command(arguments, std::cout, std::cerr));
} catch (const std::exception& error) {
    // Nothing is expected to throw but running out of memory; whatever it
    // is, it ends the run with one line, not an abort.
    std::cerr << "doxcrunch: cannot go on: " << error.what() << "\n";
    return 1;
}
