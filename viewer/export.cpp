#include "viewer/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "screen/window.h"
#include "viewer/document.h"

namespace viewer {

WriteFunction g_export_write = ::write;

namespace {

constexpr const char* kFileName = "ASCII.DOX";

// The new content goes to a temporary file beside the old one and replaces
// it only once every byte is on disk, so that a full disk or an I/O error
// never leaves a truncated file behind.
struct Output {
    std::string path;       // the file to replace: "ASCII.DOX", or its target when a link
    std::string temporary;  // the file being written
    int descriptor = -1;
};

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

mode_t creation_mode() {
    // What fopen would give a new file: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Everything that would make opening "ASCII.DOX" for writing fail, tried
// before a byte is written: a directory or other non-file of that name, an
// existing file without write permission, a directory that takes no new
// file. On success the temporary file is open and has the final file's
// permission bits (and owner, where that can be kept).
bool open_output(Output& output) {
    output.path = kFileName;
    struct stat status {};
    bool exists = ::lstat(kFileName, &status) == 0;
    if (exists && S_ISLNK(status.st_mode)) {
        // A link is followed, as opening it would: its target is replaced.
        char* target = ::realpath(kFileName, nullptr);
        if (target == nullptr) {
            exists = false;  // a dangling link is replaced by the file itself
        } else {
            output.path = target;
            std::free(target);
            exists = ::stat(output.path.c_str(), &status) == 0;
        }
    }
    // A file that nobody may write counts as read-only even for root, who
    // could otherwise open it; replacing it would need only the directory.
    if (exists && (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0 ||
                   ::access(output.path.c_str(), W_OK) != 0)) {
        return false;
    }
    output.temporary = directory_of(output.path) + ".ASCII.DOX.XXXXXX";
    output.descriptor = ::mkstemp(output.temporary.data());
    if (output.descriptor < 0) {
        return false;
    }
    if (exists) {
        // Only root can hand the file back to its owner; for everyone else
        // this fails harmlessly and the new file is theirs, as the old one
        // was. The owner comes first: a change of owner clears set-id bits.
        if (::fchown(output.descriptor, status.st_uid, status.st_gid) != 0) {
            errno = 0;
        }
        ::fchmod(output.descriptor, status.st_mode & 07777);
    } else {
        ::fchmod(output.descriptor, creation_mode());
    }
    return true;
}

// Every byte of `content`, through partial writes and interruptions; false
// with errno set when the file takes no more.
bool write_all(int descriptor, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t written =
            g_export_write(descriptor, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Ends the program the way an unwritable file does, saying what failed.
[[noreturn]] void fail(const Output& output, const char* what, int error) {
    if (output.descriptor >= 0) {
        ::close(output.descriptor);
    }
    ::unlink(output.temporary.c_str());
    const std::string message =
        std::string("ERROR: ") + what + " ASCII.DOX: " + std::strerror(error);
    console::clear_screen();
    console::cursor_shape(console::kCursorNormal);
    console::print_stdout(message.c_str());
    console::end_process(-1);
}

void white_on_black(const char* text, std::int16_t column, std::int16_t row) {
    screen::write_text_coloured(screen::g_full_screen, text, column, row, 15, 0);
}

}  // namespace

std::uint8_t export_document() {
    Output output;
    const bool opened = open_output(output);
    console::clear_screen();
    if (!opened) {
        console::cursor_shape(console::kCursorNormal);
        console::print_stdout("ERROR: VEK-DOX.DAT not found!");
        console::end_process(-1);
    }
    white_on_black("Creating ASCII DoX... ", 1, 1);

    // Each line's code page 437 bytes, then carriage return and line feed:
    // the file is a DOS text file whatever system writes it.
    std::string content;
    for (std::int16_t line = 0; line < g_document.line_count; ++line) {
        content += line_text(line);
        content += "\r\n";
    }

    // A file size limit must show as a failed write (EFBIG), not end the
    // program with SIGXFSZ before the old file could be kept.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    const bool written = write_all(output.descriptor, content);
    const int write_error = errno;
    ::sigaction(SIGXFSZ, &previous, nullptr);
    if (!written) {
        fail(output, "cannot write", write_error);
    }
    if (::fsync(output.descriptor) != 0) {
        fail(output, "cannot write", errno);
    }
    const int descriptor = output.descriptor;
    output.descriptor = -1;
    if (::close(descriptor) != 0) {
        fail(output, "cannot write", errno);
    }
    if (::rename(output.temporary.c_str(), output.path.c_str()) != 0) {
        fail(output, "cannot replace", errno);
    }
    // The new name is on disk only once the directory is: best effort.
    const std::string directory = directory_of(output.path);
    const int directory_descriptor =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory_descriptor >= 0) {
        ::fsync(directory_descriptor);
        ::close(directory_descriptor);
    }

    white_on_black("All Done!", 23, 1);
    white_on_black("ASCII.DOX Created in current directory.", 1, 2);
    white_on_black("[ Press any key to continue ]", 1, 4);
    return console::read_key();
}

}  // namespace viewer
