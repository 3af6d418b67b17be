#include "viewer/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "screen/window.h"

namespace viewer {

WriteFunction g_export_write = ::write;
AllocateFunction g_export_allocate = ::posix_fallocate;

namespace {

constexpr const char* kFileName = "ASCII.DOX";

struct Output {
    std::string path;  // the file to replace: "ASCII.DOX", or its target when a link
    console::AtomicFileWriter writer;
    std::string cause;  // why it cannot be opened, for standard error
};

std::string current_directory() {
    char* path = ::getcwd(nullptr, 0);
    std::string shown = path != nullptr ? path : ".";
    std::free(path);
    return shown;
}

// Names the file for a message: "ASCII.DOX in DIRECTORY", or the target of a
// link by its own path.
std::string described(const Output& output) {
    return output.path == kFileName ? std::string(kFileName) + " in " + current_directory()
                                    : output.path;
}

bool refuse(Output& output, const char* what, int error) {
    output.cause = std::string("doxview: ") + what + " " + described(output) + ": " +
                   std::strerror(error) + "\n";
    return false;
}

// Everything that would make opening "ASCII.DOX" for writing fail, tried
// before a byte is written: a directory or other non-file of that name, an
// existing file without write permission, a directory that takes no new
// file while no file of that name is there to be written in place. On
// success the file is ready to be written: a temporary file with the final
// file's permission bits (and owner, where that can be kept), or the file
// itself.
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
    if (exists && S_ISDIR(status.st_mode)) {
        return refuse(output, "cannot write", EISDIR);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return refuse(output, "cannot write", EINVAL);
    }
    // A file that nobody may write counts as read-only even for root, who
    // could otherwise open it; replacing it would need only the directory.
    if (exists && ((status.st_mode & 0222) == 0 || ::access(output.path.c_str(), W_OK) != 0)) {
        return refuse(output, "cannot write", EACCES);
    }
    const bool opened = exists ? output.writer.open(output.path, status.st_mode & 07777,
                                                    status.st_uid, status.st_gid)
                               : output.writer.open(output.path, console::creation_mode());
    if (!opened) {
        return refuse(output, exists ? "cannot write" : "cannot create",
                      output.writer.error_number());
    }
    return true;
}

// Ends the program the way an unwritable file does, saying what failed.
[[noreturn]] void fail(Output& output, const char* what, int error) {
    output.writer.discard();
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

std::uint8_t export_document(const Document& document) {
    Output output;
    const bool opened = open_output(output);
    console::clear_screen();
    if (!opened) {
        console::cursor_shape(console::kCursorNormal);
        console::print_stdout("ERROR: VEK-DOX.DAT not found!");
        console::print_stderr(output.cause.c_str());
        console::end_process(-1);
    }
    white_on_black("Creating ASCII DoX... ", 1, 1);

    // Each line's code page 437 bytes, then carriage return and line feed:
    // the file is a DOS text file whatever system writes it.
    std::string content;
    for (LineNumber line = 0; line < document.line_count; ++line) {
        content += document.line(line);
        content += "\r\n";
    }

    if (!output.writer.write(content, g_export_write) || !output.writer.commit(g_export_allocate)) {
        const bool replacing =
            output.writer.failed_step() == console::AtomicFileWriter::Step::kReplace;
        fail(output, replacing ? "cannot replace" : "cannot write", output.writer.error_number());
    }

    white_on_black("All Done!", 23, 1);
    white_on_black("ASCII.DOX Created in current directory.", 1, 2);
    white_on_black("[ Press any key to continue ]", 1, 4);
    return console::read_key();
}

}  // namespace viewer
