#include <iostream>
#include <string>
#include <vector>

#include "tools/crunch/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return crunch::run_command(arguments, std::cout, std::cerr);
}
