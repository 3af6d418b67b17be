// What the POSIX and the browser file doors share.

#include "files/files.h"

namespace files {

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> read_limited(const std::string& path, std::size_t limit,
                                        std::string_view too_big, std::string& error,
                                        FirstBlockCheck first_block) {
    if (const auto size = regular_file_size(path); size && *size > limit) {
        error = path + ": " + std::string(too_big);
        return std::nullopt;
    }
    std::optional<std::string> bytes = read_file(path, error, limit + 1, first_block);
    if (bytes && bytes->size() > limit) {
        error = path + ": " + std::string(too_big);
        bytes.reset();
    }
    return bytes;
}

}  // namespace files
