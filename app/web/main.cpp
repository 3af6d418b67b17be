// The program's entry in a web browser: the same program as app/main.cpp,
// with the page as its machine and its print dialog as the printer.

#include "app/main_sequence.h"
#include "console/browser/browser_console.h"
#include "console/browser/printer.h"
#include "console/console.h"

int main() {
    console::install_backend(console::open_browser_console());
    console::install_printer(console::open_browser_printer());
    console::end_process(app::run_program());
}
