#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/signal_ignored.h"

namespace files {

namespace {

// The temporary files writers have open and the temporary folders being
// filled, for remove_temporary_files, which a signal handler may call at any
// moment: fixed storage, and a flag per slot that is set only once its path
// is complete and cleared before the path may change. A page of up to 32
// files written into a new folder holds a slot for each file's temporary,
// one for each file's place in the folder and one for the folder.
constexpr int kTemporarySlots = 128;
constexpr std::size_t kTemporaryPathBytes = 4096;

struct TemporarySlot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> armed{false};
    bool folder = false;
    char path[kTemporaryPathBytes];
};
static_assert(std::atomic<bool>::is_always_lock_free, "read from signal handlers");

// Constant-initialised: no code runs at start to clear the slots, so their
// pages are touched only by a writer.
constinit TemporarySlot g_temporaries[kTemporarySlots]{};
int g_temporaries_held = 0;

// The signals that end a tool by default; while a temporary file exists and
// one of them is still at its default, the writer's own handler removes the
// file first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
bool g_handler_installed[std::size(kEndingSignals)] = {};

void set_default_action(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

void on_ending_signal(int signal_number) {
    remove_temporary_files();
    set_default_action(signal_number);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal_number);
}

void install_cleanup_handlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction current {};
        ::sigaction(kEndingSignals[i], nullptr, &current);
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) {
            continue;  // somebody handles it (the terminal face) or it is ignored
        }
        struct sigaction action {};
        action.sa_handler = on_ending_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(kEndingSignals[i], &action, nullptr);
        g_handler_installed[i] = true;
    }
}

void remove_cleanup_handlers() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (g_handler_installed[i]) {
            set_default_action(kEndingSignals[i]);
            g_handler_installed[i] = false;
        }
    }
}

}  // namespace

int hold_temporary(const std::string& path, bool folder) {
    if (path.size() >= kTemporaryPathBytes) {
        return -1;
    }
    for (int slot = 0; slot < kTemporarySlots; ++slot) {
        TemporarySlot& entry = g_temporaries[slot];
        if (entry.claimed.exchange(true)) {
            continue;
        }
        std::memcpy(entry.path, path.c_str(), path.size() + 1);
        entry.folder = folder;
        entry.armed.store(true);
        if (g_temporaries_held++ == 0) {
            install_cleanup_handlers();
        }
        return slot;
    }
    return -1;
}

void release_temporary(int slot) {
    if (slot < 0) {
        return;
    }
    g_temporaries[slot].armed.store(false);
    g_temporaries[slot].claimed.store(false);
    if (--g_temporaries_held == 0) {
        remove_cleanup_handlers();
    }
}

namespace {

// Blocks the ending signals, keeping the mask before in `previous`: one
// that comes meanwhile waits, and acts once the mask is set back.
void hold_ending_signals(sigset_t& previous) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : kEndingSignals) {
        sigaddset(&set, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &set, &previous);
}

// Blocks the ending signals while a temporary file is made and registered,
// so that none can come between the two and leave the file behind.
class SignalsHeld {
  public:
    SignalsHeld() { hold_ending_signals(previous_); }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_{};
};

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// In a sticky directory (such as /tmp) only the owner of a file, the owner
// of the directory or a privileged user may rename over the file.
bool rename_refused(const std::string& path, const struct stat& file) {
    const std::string directory = directory_of(path);
    struct stat status {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &status) != 0) {
        return false;
    }
    const uid_t user = ::geteuid();
    return (status.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user &&
           status.st_uid != user;
}

std::string current_directory() {
    char* path = ::getcwd(nullptr, 0);
    std::string shown = path != nullptr ? path : ".";
    std::free(path);
    return shown;
}

// Why a replacement cannot be opened: "cannot write NAME in DIRECTORY:
// reason", or the target of a link by its own path.
std::optional<std::string> refused(const std::string& name, const std::string& path,
                                   const char* what, int error) {
    const std::string described = path == name
                                      ? shown_path(name) + " in " + shown_path(current_directory())
                                      : shown_path(path);
    return std::string(what) + " " + described + ": " + std::strerror(error);
}

// A link in a sticky folder anyone may write to (such as /tmp) that
// belongs to neither the folder's owner nor the user may have been planted
// by somebody else to have the user overwrite a file of theirs: it is not
// followed, as the kernel does not follow one (fs.protected_symlinks).
// The refusal names the link and where it points.
std::optional<std::string> refuse_planted_link(const std::string& name, const struct stat& link) {
    const std::string directory = directory_of(name);
    struct stat folder {};
    if (::stat(directory.empty() ? "." : directory.c_str(), &folder) != 0) {
        return std::nullopt;
    }
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (!shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid) {
        return std::nullopt;
    }
    std::string target(kTemporaryPathBytes, '\0');
    const ssize_t length = ::readlink(name.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    const std::string described = name == file_name_of(name)
                                      ? shown_path(name) + " in " + shown_path(current_directory())
                                      : shown_path(name);
    return "cannot write " + described + ": it links to " + shown_path(target) +
           " and belongs to another user in a sticky folder anyone may write to; such a link "
           "is not followed";
}

}  // namespace

int write_all(int descriptor, std::string_view bytes, WriteFunction write_function) {
    if (write_function == nullptr) {
        write_function = ::write;
    }
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            write_function(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        if (written == 0) {
            error = EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return error;
}

void remove_temporary_files() {
    // Files first, so that the folders they were in are empty by then.
    for (const bool folders : {false, true}) {
        for (TemporarySlot& entry : g_temporaries) {
            if (entry.armed.load() && entry.folder == folders) {
                if (folders) {
                    ::rmdir(entry.path);
                } else {
                    ::unlink(entry.path);
                }
            }
        }
    }
}

namespace {

// read_file once the file is open: its bytes, and `descriptor` closed and
// set to -1 on every way out but an exception.
std::optional<std::string> read_open_file(int& descriptor, const std::string& path,
                                          std::string& error, std::size_t max_bytes,
                                          FirstBlockCheck first_block) {
    // The room is taken once: growing a string by doubling would need the
    // old and the new room at once, half again as much as the limit.
    std::string bytes;
    struct stat status {};
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    // A stream's room is taken once its first block has passed the look.
    const auto make_room = [&] {
        if (!regular && max_bytes != SIZE_MAX) {
            bytes.reserve(max_bytes);
        }
    };
    if (regular) {
        // One byte more than the file, to see its end in the same room.
        bytes.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size) + 1, max_bytes)));
    } else if (first_block != nullptr) {
        bytes.reserve(std::min(max_bytes, 2 * kFirstBlockBytes));
    } else {
        make_room();
    }
    bool looked_at = first_block == nullptr;
    const auto look = [&]() -> std::optional<std::string> {
        looked_at = true;
        auto refusal = first_block(std::string_view(bytes).substr(0, kFirstBlockBytes));
        if (!refusal) {
            make_room();
        }
        return refusal;
    };
    char buffer[65536];
    while (bytes.size() < max_bytes) {
        const ssize_t count =
            ::read(descriptor, buffer, std::min(sizeof buffer, max_bytes - bytes.size()));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int reason = errno;  // a directory gives EISDIR here
            ::close(descriptor);
            descriptor = -1;
            error = "cannot read " + shown_path(path) + ": " + std::strerror(reason);
            return std::nullopt;
        }
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        }
        if (!looked_at && (count == 0 || bytes.size() >= kFirstBlockBytes)) {
            if (auto refusal = look()) {
                ::close(descriptor);
                descriptor = -1;
                error = shown_path(path) + ": " + *refusal;
                return std::nullopt;
            }
        }
        if (count == 0) {
            break;
        }
    }
    ::close(descriptor);
    descriptor = -1;
    if (!looked_at) {
        if (auto refusal = look()) {
            error = shown_path(path) + ": " + *refusal;
            return std::nullopt;
        }
    }
    // Room reserved for a stream that turned out short goes back.
    if (bytes.capacity() > 2 * bytes.size() + kFirstBlockBytes) {
        bytes.shrink_to_fit();
    }
    return bytes;
}

}  // namespace

std::optional<std::string> read_file(const std::string& path, std::string& error,
                                     std::size_t max_bytes, FirstBlockCheck first_block) {
    const auto fail = [&](int descriptor, int error_number) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        error = "cannot read " + shown_path(path) + ": " + std::strerror(error_number);
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO with no writer must not hang. Reads wait
    // again afterwards, as they do for any file.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return fail(-1, errno);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(descriptor, errno);
    }
    // Running out of memory is one more reason a file cannot be read.
    try {
        return read_open_file(descriptor, path, error, max_bytes, first_block);
    } catch (const std::bad_alloc&) {
        return fail(descriptor, ENOMEM);
    }
}

std::optional<std::uint64_t> regular_file_size(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> read_given_file(const std::string& path, std::size_t limit,
                                           std::string_view too_big, std::string& error) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return read_limited(path, limit, too_big, error);
    }
    // Opened without O_NONBLOCK, the FIFO waits here for its writer; then
    // it is read through the descriptor, and messages name it as given.
    const int fifo = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fifo < 0) {
        error = "cannot read " + shown_path(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string source = "/dev/fd/" + std::to_string(fifo);
    auto bytes = read_limited(source, limit, too_big, error);
    ::close(fifo);
    if (!bytes) {
        const std::size_t at = error.find(source);
        if (at != std::string::npos) {
            error.replace(at, source.size(), shown_path(path));
        }
    }
    return bytes;
}

std::optional<std::string> refuse_output(const std::string& path,
                                         const std::vector<std::string>& inputs) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;  // a new file, or one whose write will say why not
    }
    const char* kind = S_ISDIR(status.st_mode)                              ? "a directory"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                       : S_ISFIFO(status.st_mode)                           ? "a FIFO"
                       : S_ISSOCK(status.st_mode)                           ? "a socket"
                                                                            : nullptr;
    if (kind != nullptr) {
        return shown_path(path) + " is " + kind + "; the output must be a regular file";
    }
    for (const std::string& input : inputs) {
        struct stat input_status {};
        if (::stat(input.c_str(), &input_status) == 0 && input_status.st_dev == status.st_dev &&
            input_status.st_ino == status.st_ino) {
            std::string refusal = shown_path(path);
            refusal += input == path ? " is the input" : " is " + shown_path(input) + ", an input";
            refusal += "; write the result to another file";
            return refusal;
        }
    }
    return std::nullopt;
}

mode_t creation_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool AtomicFileWriter::open(const std::string& path, mode_t mode, std::optional<uid_t> owner_user,
                            std::optional<gid_t> owner_group) {
    discard();
    path_ = path;
    in_place_ = false;
    reserved_ = false;
    written_ = 0;
    failed_step_ = Step::kNone;
    error_number_ = 0;
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (exists && (existing.st_nlink > 1 || rename_refused(path, existing))) {
        return open_in_place();
    }
    {
        const SignalsHeld held;
        temporary_ = directory_of(path) + "." + file_name_of(path) + ".XXXXXX";
        descriptor_ = ::mkstemp(temporary_.data());
        if (descriptor_ < 0) {
            const int error = errno;
            temporary_.clear();
            // The directory takes no new file, but the file itself may still
            // be writable.
            return exists ? open_in_place() : fail(Step::kCreate, error);
        }
        temporary_slot_ = hold_temporary(temporary_, false);
    }
    if (owner_user && owner_group) {
        // Only root can hand the file back to its owner; for everyone else
        // this fails harmlessly and the new file is theirs.
        if (::fchown(descriptor_, *owner_user, *owner_group) != 0) {
            errno = 0;
        }
    }
    if (::fchmod(descriptor_, mode) != 0) {
        const int error = errno;
        discard();
        return fail(Step::kCreate, error);
    }
    return true;
}

bool AtomicFileWriter::open_in_place() {
    // Open for reading too: where the file system cannot reserve space,
    // posix_fallocate reserves it by reading the file and writing to it.
    // A file that may be written but not read is still written.
    descriptor_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor_ < 0 && errno == EACCES) {
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (descriptor_ < 0) {
        return fail(Step::kCreate, errno);
    }
    in_place_ = true;
    return true;
}

bool AtomicFileWriter::reserve(off_t length, AllocateFunction allocate_function) {
    if (descriptor_ < 0) {
        return fail(Step::kWrite, EBADF);
    }
    if (allocate_function == nullptr) {
        allocate_function = ::posix_fallocate;
    }
    struct stat before {};
    if (::fstat(descriptor_, &before) != 0) {
        return fail(Step::kWrite, errno);
    }
    if (length > 0) {
        int error = 0;
        {
            // Going past a file size limit must fail the call (EFBIG), not
            // end the process before the old file could be kept.
            const SignalIgnored ignored(SIGXFSZ);
            error = allocate_function(descriptor_, 0, length);
        }
        if (error != 0) {
            // Reserving by writing may have made the file longer before it
            // failed: the old length comes back, with the old content.
            struct stat after {};
            if (::fstat(descriptor_, &after) == 0 && after.st_size > before.st_size) {
                [[maybe_unused]] const int ignored = ::ftruncate(descriptor_, before.st_size);
            }
            return fail(Step::kWrite, error);
        }
    }
    reserved_ = true;
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes, WriteFunction write_function) {
    if (in_place_ && !reserved_) {
        pending_.append(bytes);
        write_function_ = write_function;
        return true;
    }
    if (in_place_) {
        return write_in_place(bytes, write_function);
    }
    const SignalIgnored ignored(SIGXFSZ);
    const int error = write_all(descriptor_, bytes, write_function);
    if (error != 0) {
        return fail(Step::kWrite, error);
    }
    written_ += static_cast<off_t>(bytes.size());
    return true;
}

bool AtomicFileWriter::write_in_place(std::string_view bytes, WriteFunction write_function) {
    if (!signals_held_) {
        // From here until the file is cut and synced it holds new bytes
        // followed by old ones: a signal that ends the process must wait.
        hold_ending_signals(signals_before_);
        signals_held_ = true;
        if (::lseek(descriptor_, 0, SEEK_SET) != 0) {
            return fail(Step::kWrite, errno);
        }
    }
    const SignalIgnored ignored(SIGXFSZ);
    const int error = write_all(descriptor_, bytes, write_function);
    if (error != 0) {
        return fail(Step::kWrite, error);
    }
    written_ += static_cast<off_t>(bytes.size());
    return true;
}

void AtomicFileWriter::release_signals() {
    if (signals_held_) {
        signals_held_ = false;
        ::sigprocmask(SIG_SETMASK, &signals_before_, nullptr);
    }
}

bool AtomicFileWriter::commit(AllocateFunction allocate_function) {
    if (in_place_) {
        return commit_in_place(allocate_function);
    }
    // A reservation longer than what came is given back.
    if (reserved_ && ::ftruncate(descriptor_, written_) != 0) {
        return fail(Step::kWrite, errno);
    }
    if (::fsync(descriptor_) != 0) {
        return fail(Step::kWrite, errno);
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        return fail(Step::kWrite, errno);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return fail(Step::kReplace, errno);
    }
    temporary_.clear();
    release_temporary(temporary_slot_);
    temporary_slot_ = -1;
    const std::string directory = directory_of(path_);
    const int directory_descriptor =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory_descriptor >= 0) {
        ::fsync(directory_descriptor);
        ::close(directory_descriptor);
    }
    return true;
}

bool AtomicFileWriter::commit_in_place(AllocateFunction allocate_function) {
    if (!reserved_) {
        // The whole new size is reserved before the first byte of the old
        // content is overwritten: a full disk or quota fails here.
        if (!reserve(static_cast<off_t>(pending_.size()), allocate_function)) {
            return false;
        }
        const std::string content = std::move(pending_);
        pending_.clear();
        if (!content.empty() && !write_in_place(content, write_function_)) {
            return false;
        }
    }
    if (::ftruncate(descriptor_, written_) != 0 || ::fsync(descriptor_) != 0) {
        return fail(Step::kWrite, errno);
    }
    const int descriptor = descriptor_;
    descriptor_ = -1;
    const int closed = ::close(descriptor);
    const int error = errno;
    // A signal held meanwhile acts now, with the file whole.
    release_signals();
    return closed == 0 || fail(Step::kWrite, error);
}

void AtomicFileWriter::discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    release_signals();
    pending_.clear();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        release_temporary(temporary_slot_);
        temporary_slot_ = -1;
        temporary_.clear();
    }
}

bool write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode,
                           std::string& error) {
    AtomicFileWriter writer;
    if (writer.open(path, mode) && writer.write(bytes) && writer.commit()) {
        return true;
    }
    const char* what = writer.failed_step() == AtomicFileWriter::Step::kCreate ? "cannot create "
                                                                               : "cannot write ";
    error = what + shown_path(path) + ": " + std::strerror(writer.error_number());
    return false;
}

std::optional<std::string> open_replacement(const std::string& name, AtomicFileWriter& writer) {
    std::string path = name;
    struct stat status {};
    bool exists = ::lstat(name.c_str(), &status) == 0;
    if (exists && S_ISLNK(status.st_mode)) {
        if (auto refusal = refuse_planted_link(name, status)) {
            return refusal;
        }
        // A link is followed, as opening it would: its target is replaced.
        char* target = ::realpath(name.c_str(), nullptr);
        if (target == nullptr) {
            exists = false;  // a dangling link is replaced by the file itself
        } else {
            path = target;
            std::free(target);
            exists = ::stat(path.c_str(), &status) == 0;
        }
    }
    if (exists && S_ISDIR(status.st_mode)) {
        return refused(name, path, "cannot write", EISDIR);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        return refused(name, path, "cannot write", EINVAL);
    }
    // A file that nobody may write counts as read-only even for root, who
    // could otherwise open it; replacing it would need only the directory.
    if (exists && (status.st_mode & 0222) == 0) {
        return refused(name, path, "cannot write", EACCES);
    }
    // The reason is the call's own: a read-only file system says so.
    if (exists && ::access(path.c_str(), W_OK) != 0) {
        return refused(name, path, "cannot write", errno);
    }
    const bool opened =
        exists ? writer.open(path, status.st_mode & 07777, status.st_uid, status.st_gid)
               : writer.open(path, creation_mode());
    if (!opened) {
        return refused(name, path, exists ? "cannot write" : "cannot create",
                       writer.error_number());
    }
    return std::nullopt;
}

}  // namespace files
