#pragma once

#include "viewer/document.h"

namespace viewer {

// F2 in the viewer: prints the whole document when the printer is ready, and
// says so when the printer reports a fault after the printout.
void print_document(const Document& document);

// Asks the printer port for its status and, when that shows no fault,
// initialises it; true when the printer may be used.
bool printer_ready_test();

}  // namespace viewer
