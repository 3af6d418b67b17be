#include <cstdio>
#include <string>

#include "app/main_sequence.h"
#include "console/console.h"
#include "console/terminal/terminal_console.h"

int main() {
    std::string error;
    console::Backend* terminal = console::open_terminal_console(error);
    if (terminal == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    console::install_backend(terminal);
    console::end_process(app::run_program());
}
