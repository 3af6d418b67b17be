/*
 * Hands the arguments after the program name to run_command and its status to
 * tools::finish_output.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/tool_io.h"
#include "tools/doxshot/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return tools::finish_output("doxshot", doxshot::run_command(arguments, std::cout, std::cerr));
}
