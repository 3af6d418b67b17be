#pragma once

#include "console/printer_port.h"
#include "viewer/document.h"

namespace viewer {

// F2 in the viewer: prints the whole document when the printer is ready, and
// says so when the printer reports a fault after the printout. A document
// longer than the port takes (console::kLongestPrintout) is refused with a
// message box before the printer is asked anything. While the printer is
// waited for, the printing window shows and Ctrl-X gives the printout up
// without a message.
void print_document(const Document& document);

// Whether the whole document fits a printout (console::kLongestPrintout):
// what F2 prints rather than refuses.
bool fits_printout(const Document& document);

// Asks the printer port for its status and, when that shows no fault,
// initialises it; true when the printer may be used. `should_cancel` is
// asked while the printer waits, as the port asks it.
bool printer_ready_test(const console::ShouldCancel& should_cancel = {});

}  // namespace viewer
