#pragma once

#include <cstdint>

#include "files/files.h"
#include "viewer/document.h"

namespace viewer {

// The line the stock reader ends with when ASCII.DOX cannot be opened.
constexpr const char* kStockExportFailure = "ERROR: VEK-DOX.DAT not found!";

// The menu's second choice: writes every line of `document` to "ASCII.DOX"
// in the current directory and waits for one key, which it returns. When the
// file cannot be created or written, the program ends with an "ERROR: " line
// and status 255; a previous "ASCII.DOX" is then left exactly as it was. When
// it cannot even be opened, standard error says why, and the line is
// `failure_line`.
std::uint8_t export_document(const Document& document,
                             const char* failure_line = kStockExportFailure);

// The write call the export hands the file's bytes to, and the call that
// reserves the file's whole size before the first byte is written; null, as
// they start, stands for POSIX write and posix_fallocate (files/files.h).
// Tests put failing ones here to see a full disk or an I/O error for real.
using WriteFunction = files::WriteFunction;
extern WriteFunction g_export_write;
using AllocateFunction = files::AllocateFunction;
extern AllocateFunction g_export_allocate;

}  // namespace viewer
