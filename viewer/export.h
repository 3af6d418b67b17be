#pragma once

#include <cstdint>

#include "console/files.h"

namespace viewer {

// The menu's second choice: writes every line to "ASCII.DOX" in the current
// directory and waits for one key, which it returns. When the file cannot be
// created or written, the program ends with an "ERROR: " line and status 255;
// a previous "ASCII.DOX" is then left exactly as it was.
std::uint8_t export_document();

// The write call the export hands the file's bytes to (POSIX write). Tests
// put a failing one here to see a full disk or an I/O error for real.
using WriteFunction = console::WriteFunction;
extern WriteFunction g_export_write;

}  // namespace viewer
