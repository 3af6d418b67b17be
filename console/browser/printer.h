#pragma once

#include "console/printer_port.h"

namespace console {

// The printer of a run in a web browser: the browser's print dialog, which
// gets each printout as plain text in a frame of the page. Ready while the
// page can print; a printout the page could not take shows as a time-out in
// the status read after it, until the next initialisation.
Printer* open_browser_printer();

}  // namespace console
