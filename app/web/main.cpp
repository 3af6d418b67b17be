// The program's entry in a web browser: the same program as app/main.cpp,
// with the page as its machine and its print dialog as the printer.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <optional>
#include <string>

#include "app/main_sequence.h"
#include "app/web/fetched_document.h"
#include "console/browser/browser_console.h"
#include "console/browser/printer.h"
#include "console/console.h"
#include "console/printer_port.h"
#include "viewer/printing.h"

// What the browser's own print (Ctrl+P) prints, read by the page's script
// (start.js) as the print dialog opens: the whole document, as F2 prints
// it, while it fits a printout; otherwise a line that says how the reader
// can have its text.
extern "C" EMSCRIPTEN_KEEPALIVE const char* doxview_printed_text() {
    static std::string printed;
    const std::optional<viewer::Document> document = app::web::page_document();
    if (!document) {
        return app::web::document_coming() ? "The document is still coming: print it once it has."
                                           : "Open the document to print it.";
    }
    if (!viewer::fits_printout(*document)) {
        return "Over 1 MiB, too long to print: the menu exports it to ASCII.DOX.";
    }
    printed.clear();
    for (viewer::LineNumber line = 0; line < document->line_count; ++line) {
        printed += console::printer_text_from_cp437(
            reinterpret_cast<const std::uint8_t*>(document->line(line)),
            document->line_length(line));
        printed += '\n';
    }
    return printed.c_str();
}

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
