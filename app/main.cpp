#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_sequence.h"
#include "console/console.h"
#include "console/printer_port.h"
#include "console/terminal/terminal_console.h"
#include "cups/printer.h"

namespace {

constexpr int kStatusTrouble = 1;

// Prints the answer to a command line that does not run the reader. A help
// text that could not be written (a full disk, a closed pipe) is a failure,
// not a silent success.
int print_answer(const app::CommandLineAnswer& answer) {
    std::fputs(answer.error.c_str(), stderr);
    if (std::fputs(answer.output.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "doxview: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kStatusTrouble;
    }
    return answer.status;
}

}  // namespace

int main(int argc, char** argv) {
    const app::CommandLineAnswer answer =
        app::read_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!answer.run_reader) {
        return print_answer(answer);
    }
    std::string error;
    console::Backend* terminal = console::open_terminal_console(error);
    if (terminal == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kStatusTrouble;
    }
    console::install_backend(terminal);
    console::install_printer(cups::open_printer());
    console::end_process(app::run_program());
}
