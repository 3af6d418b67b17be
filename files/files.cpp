// What the POSIX and the browser file doors share.

#include "files/files.h"

namespace files {

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace files
