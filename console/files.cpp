/*
 * Reads whole files into memory and replaces files through a temporary one in the same directory.
 * A writer goes through open, write (as often as needed) and commit in that order, sharing one
 * descriptor, the temporary name and the target path. A step that fails records itself and its
 * errno and returns false, and the destructor then removes whatever temporary file is left.
 * write_file_atomically runs the whole sequence and turns a failure into a message.
 */
#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace console {

namespace {

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash stays on, so a file name can be appended directly: "docs/a.txt" gives "docs/", and
    // "a.txt" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> read_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

mode_t creation_mode() {
    // umask can only be read by setting it, so the old value is put back at once. A mask of 022
    // yields mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

// Success does not reset these values, so they are meaningful only after a call has returned
// false.
bool AtomicFileWriter::fail(Step step, int error_number) {
    failed_step_ = step;
    error_number_ = error_number;
    return false;
}

bool AtomicFileWriter::open(const std::string& path, mode_t mode, std::optional<uid_t> owner_user,
                            std::optional<gid_t> owner_group) {
    discard();
    path_ = path;
    // For "docs/a.txt" the template is "docs/.a.txt.XXXXXX"; mkstemp fills in the X's in place,
    // leaving the real name here. Sharing the directory keeps the later rename within one file
    // system.
    temporary_ = directory_of(path) + "." + file_name_of(path) + ".XXXXXX";
    descriptor_ = ::mkstemp(temporary_.data());
    if (descriptor_ < 0) {
        const int error = errno;
        temporary_.clear();
        return fail(Step::kCreate, error);
    }
    if (owner_user && owner_group) {
        // Only root can hand the file back to its owner; for everyone else
        // this fails harmlessly and the new file is theirs.
        if (::fchown(descriptor_, *owner_user, *owner_group) != 0) {
            errno = 0;
        }
    }
    // mkstemp creates the file with owner-only access; fchmod sets the requested bits without
    // applying the umask.
    if (::fchmod(descriptor_, mode) != 0) {
        // Saved first because the close and unlink in discard may overwrite errno.
        const int error = errno;
        discard();
        return fail(Step::kCreate, error);
    }
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes, WriteFunction write_function) {
    if (write_function == nullptr) {
        write_function = ::write;
    }
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        // After a partial write the next call resumes at the remainder: if 4 of 10 bytes went out,
        // it offers 6 from offset 4.
        const ssize_t written =
            write_function(descriptor_, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        // No progress and no errno: treated as an I/O error, since retrying could loop forever.
        if (written == 0) {
            error = EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return error == 0 || fail(Step::kWrite, error);
}

bool AtomicFileWriter::commit() {
    // Data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (::fsync(descriptor_) != 0) {
        return fail(Step::kWrite, errno);
    }
    const int descriptor = descriptor_;
    // Cleared before closing, so that discard never closes the same descriptor number twice, even
    // if close fails.
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        return fail(Step::kWrite, errno);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return fail(Step::kReplace, errno);
    }
    // The temporary name no longer exists; forgetting it keeps discard from unlinking it.
    temporary_.clear();
    const std::string directory = directory_of(path_);
    const int directory_descriptor =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory_descriptor >= 0) {
        ::fsync(directory_descriptor);
        ::close(directory_descriptor);
    }
    return true;
}

void AtomicFileWriter::discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode,
                           std::string& error) {
    AtomicFileWriter writer;
    if (writer.open(path, mode) && writer.write(bytes) && writer.commit()) {
        return true;
    }
    // Failed writes and failed renames share the "cannot write" wording.
    const char* what = writer.failed_step() == AtomicFileWriter::Step::kCreate ? "cannot create "
                                                                               : "cannot write ";
    error = what + path + ": " + std::strerror(writer.error_number());
    return false;
}

}  // namespace console
