#include <iostream>
#include <string>
#include <vector>

#include "tools/doxshot/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return doxshot::run_command(arguments, std::cout, std::cerr);
}
