#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "format/extended_document.h"

namespace tools {

// Flushes what a tool wrote to standard output through std::cout and stdio.
// A text that did not get out (a full disk, a closed descriptor or pipe)
// is a failure, not a silent success: it is said in one line on standard
// error, "TOOL: cannot write to standard output: reason", and the status
// becomes 1. Otherwise, or when the tool failed already (and said so),
// `status` is returned as it is.
int finish_output(std::string_view tool, int status);

// A reader is the program and its document; reading stops at the largest
// one, so that an endless device or a huge file cannot take all memory.
constexpr std::size_t kMaxReaderBytes = format::kMaxReaderBytes;

// The bytes of the doxview reader at `path`, read no further than
// kMaxReaderBytes (a regular file's size is compared first); nothing, with
// `error` saying why, when it cannot be read or is longer ("PATH: over 576
// MiB; this file is not a doxview reader").
std::optional<std::string> read_reader(const std::string& path, std::string& error);

}  // namespace tools
