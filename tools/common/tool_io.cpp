#include "tools/common/tool_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "files/files.h"

namespace tools {

int finish_output(std::string_view tool, int status) {
    // errno is left as the answer's writes left it: a text longer than the
    // stream's buffer failed in one of them, and the flush below then fails
    // without a write of its own.
    std::cout.flush();
    const bool written = !std::cout.fail() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    // A tool that failed already said why; one line is enough.
    if (written || status != 0) {
        return status;
    }
    const int error = errno != 0 ? errno : EIO;
    std::cerr << tool << ": cannot write to standard output: " << std::strerror(error) << "\n";
    return 1;
}

std::optional<std::string> read_reader(const std::string& path, std::string& error) {
    return files::read_limited(
        path, kMaxReaderBytes,
        "over " + std::to_string(kMaxReaderBytes >> 20) + " MiB; this file is not a doxview reader",
        error);
}

}  // namespace tools
