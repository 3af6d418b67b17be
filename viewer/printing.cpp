#include "viewer/printing.h"

#include <chrono>
#include <cstddef>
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

// How long the ready test may wait on the printer before the printing window
// shows that something is going on: a printer that answers at once, ready or
// not, never makes the window flash up.
constexpr std::chrono::milliseconds kWindowAfter{200};

using format::kCarriageReturn;
using format::kFormFeed;

void say_not_ready() {
    screen::message_box("  Printer not ready!  ", 0, 12, 0, 7, 1500);
}

// The bytes a full run sends, 13 and 12 and each line with 10 13, counted
// only as far as they can go past `limit`.
std::size_t printout_length(const Document& document, std::size_t limit) {
    std::size_t length = 2;
    for (LineNumber line = 0; line < document.line_count && length <= limit; ++line) {
        length += document.line_length(line) + 2;
    }
    return length;
}

// The one-line printing window, opened when printing starts or while the
// printer is waited for, whichever comes first.
class PrintingWindow {
  public:
    PrintingWindow() { screen::construct_window(&window_, 0, 11, 39, 1, 0, 7); }
    PrintingWindow(const PrintingWindow&) = delete;
    PrintingWindow& operator=(const PrintingWindow&) = delete;

    void show() {
        if (!shown_) {
            shown_ = true;
            screen::open(window_, 1);
            screen::write_text(window_, "  Now Printing... Press [^X] to Abort  ", 0, 1);
        }
    }
    void hide() {
        if (shown_) {
            shown_ = false;
            screen::close(window_);
        }
    }

  private:
    screen::TextWindow window_{};
    bool shown_ = false;
};

}  // namespace

bool printer_ready_test(const console::ShouldCancel& should_cancel) {
    if ((console::printer_bios(console::kPrinterReadStatus, should_cancel) & kPrinterFaults) != 0) {
        return false;
    }
    return (console::printer_bios(console::kPrinterInitialise, should_cancel) &
            console::kPrinterIoError) == 0;
}

bool fits_printout(const Document& document) {
    return printout_length(document, console::kLongestPrintout) <= console::kLongestPrintout;
}

void print_document(const Document& document) {
    // The print queue takes printouts up to a limit; a longer document is
    // refused before the printer is asked anything.
    if (!fits_printout(document)) {
        screen::message_box("  Too long to print!  ", 0, 12, 0, 7, 1500);
        return;
    }
    PrintingWindow window;
    // While the printer keeps the program waiting (a print server that is
    // slow or gone takes up to 5 seconds), the printing window shows and
    // Ctrl-X gives the wait up; the printer then drops the printout. Other
    // keys are dropped, as between lines.
    const auto start = std::chrono::steady_clock::now();
    bool cancelled = false;
    const console::ShouldCancel wait = [&] {
        if (std::chrono::steady_clock::now() - start >= kWindowAfter) {
            window.show();
        }
        while (!cancelled && console::key_waiting()) {
            cancelled = console::read_key() == input::kKeyCtrlX;
        }
        return cancelled;
    };
    if (!printer_ready_test(wait)) {
        window.hide();
        if (!cancelled) {
            say_not_ready();
        }
        return;
    }
    window.show();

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
    console::printer_put(kFormFeed, wait);
    // A printer that failed the printout says so in its status; the reader
    // must learn that nothing was printed, unless they gave it up. The
    // status is read either way: it is the answer to this printout.
    const std::uint8_t status = console::printer_bios(console::kPrinterReadStatus, wait);
    window.hide();
    if (!cancelled && (status & kPrinterFaults) != 0) {
        say_not_ready();
    }
}

}  // namespace viewer
