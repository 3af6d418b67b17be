#pragma once

#include <string>

#include "console/console.h"

namespace console {

// Opens the controlling terminal (/dev/tty) as the machine: raw keyboard,
// alternate screen, the screen buffer shown in its code page's glyphs and the
// 16 PC colours. Returns null and sets `error` when there is no terminal.
Backend* open_terminal_console(std::string& error);

}  // namespace console
