#include "text/pipe_spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/signal_ignored.h"

namespace text {

namespace {

// An unnamed file in `folder`, readable and writable by its owner alone;
// -1 when none can be made there.
int unnamed_file(const std::string& folder) {
#ifdef O_TMPFILE
    const int file = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) {
        return file;
    }
#endif
    std::string path = folder + "/doxview-XXXXXX";
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named < 0) {
        return -1;
    }
    ::unlink(path.c_str());
    ::fchmod(named, 0600);
    return named;
}

}  // namespace

PipeSpool::~PipeSpool() {
    if (file_ >= 0) {
        ::close(file_);
    }
}

bool PipeSpool::write_out(std::string_view bytes) {
    // A file size limit then fails the write (EFBIG), which stops the
    // reading with a word, instead of ending the program.
    const files::SignalIgnored ignored(SIGXFSZ);
    while (!bytes.empty()) {
        const ssize_t put =
            ::pwrite(file_, bytes.data(), bytes.size(), static_cast<off_t>(written_));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            fault_ = name_ + ": its temporary file took no more (" +
                     std::strerror(put < 0 ? errno : ENOSPC) + "): the text shown ends at byte " +
                     std::to_string(written_) + ", and the rest was not read";
            return false;
        }
        written_ += static_cast<std::uint64_t>(put);
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::size_t PipeSpool::take(std::size_t budget) {
    if (ended_ || !fault_.empty()) {
        return 0;
    }
    char buffer[std::size_t{64} << 10];
    std::size_t moved = 0;
    while (moved < budget) {
        const std::size_t want = std::min(budget - moved, sizeof buffer);
        const ssize_t got = ::read(pipe_, buffer, want);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (got <= 0) {
            ended_ = true;
            break;
        }
        if (!write_out(std::string_view(buffer, static_cast<std::size_t>(got)))) {
            // The file is full: what it holds is what is shown; the pipe
            // is read no more, as if it had ended there.
            ended_ = true;
            break;
        }
        moved += static_cast<std::size_t>(got);
    }
    return moved;
}

std::unique_ptr<PipeSpool> open_pipe_spool(int pipe, std::string_view first, bool ended,
                                           const std::string& name) {
    const char* folder = std::getenv("TMPDIR");
    int file = folder != nullptr && *folder != '\0' ? unnamed_file(folder) : -1;
    if (file < 0) {
        file = unnamed_file("/tmp");
    }
    if (file < 0) {
        return nullptr;
    }
    std::unique_ptr<PipeSpool> spool(new PipeSpool);
    spool->pipe_ = pipe;
    spool->file_ = file;
    spool->ended_ = ended;
    spool->name_ = name;
    if (!spool->write_out(first)) {
        return nullptr;
    }
    return spool;
}

}  // namespace text
