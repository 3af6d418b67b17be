// The program's entry in a web browser: the same program as app/main.cpp,
// with the page as its machine and its print dialog as the printer.

#include <algorithm>

#include "app/main_sequence.h"
#include "app/web/fetched_document.h"
#include "console/browser/browser_console.h"
#include "console/browser/printer.h"
#include "console/console.h"

int main() {
    console::install_backend(console::open_browser_console());
    console::install_printer(console::open_browser_printer());
    // A long document comes while the opening menu shows.
    app::web::start_fetching_document();
    // A link to #line=N opens the viewer at line N once the menu's Enter
    // (which the page types) chooses it.
    app::ProgramStart start;
    start.first_line = std::max(1L, console::browser_start_line());
    console::end_process(app::run_program(start));
}
