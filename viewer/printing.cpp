#include "viewer/printing.h"

#include <cstdint>

#include "console/console.h"
#include "console/printer_port.h"
#include "format/control_codes.h"
#include "input/keys.h"
#include "screen/saved.h"
#include "screen/window.h"

namespace viewer {

namespace {

// Time-out, I/O error and out of paper: any of them and the printer is not
// used. Selected, acknowledge and not-busy are not looked at.
constexpr std::uint8_t kPrinterFaults =
    console::kPrinterTimeOut | console::kPrinterIoError | console::kPrinterOutOfPaper;

using format::kCarriageReturn;
using format::kFormFeed;

void say_not_ready() {
    screen::message_box("  Printer not ready!  ", 0, 12, 0, 7, 1500);
}

}  // namespace

bool printer_ready_test() {
    if ((console::printer_bios(console::kPrinterReadStatus) & kPrinterFaults) != 0) {
        return false;
    }
    return (console::printer_bios(console::kPrinterInitialise) & console::kPrinterIoError) == 0;
}

void print_document(const Document& document) {
    screen::TextWindow window;
    screen::construct_window(&window, 0, 11, 39, 1, 0, 7);
    if (!printer_ready_test()) {
        say_not_ready();
        return;
    }
    screen::open(window, 1);
    screen::write_text(window, "  Now Printing... Press [^X] to Abort  ", 0, 1);

    // The printout starts at the left margin and every line ends with line
    // feed then carriage return; the form feed at the end ejects the page
    // (and, on the host printer, hands the whole printout over as one job).
    console::printer_put(kCarriageReturn);
    for (LineNumber line = 0; line < document.line_count; ++line) {
        console::printer_printf("%s\n\r", document.line(line));
        // One byte per line end: an extended key takes two line ends, and
        // its scan code stops the run when it happens to be 24.
        if (console::key_waiting() && console::read_key() == input::kKeyCtrlX) {
            break;
        }
    }
    console::printer_put(kFormFeed);
    screen::close(window);
    // A printer that failed the printout says so in its status; the reader
    // must learn that nothing was printed.
    if ((console::printer_bios(console::kPrinterReadStatus) & kPrinterFaults) != 0) {
        say_not_ready();
    }
}

}  // namespace viewer
