#pragma once

#include "console/console.h"

namespace console {

// The page as the machine: the screen buffer drawn on the page's canvas in
// VGA text-mode pixels, the keyboard, wheel and pointer of the page as the
// BIOS keyboard and the mouse driver, a download for the written file and
// the browser's print dialog for the printer.
Backend* open_browser_console();

}  // namespace console
