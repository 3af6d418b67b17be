#pragma once

#include "console/console.h"

namespace console {

// The page as the machine: the screen buffer drawn on the page's canvas in
// VGA text-mode pixels, the keyboard, wheel and pointer of the page as the
// BIOS keyboard and the mouse driver, and a download for the written file.
// (The browser's print dialog is the printer beside it: printer.h.)
Backend* open_browser_console();

// The line (from 1) the page's address asks the viewer to open at
// (#line=N), or 0 when it asks for none.
long browser_start_line();

}  // namespace console
