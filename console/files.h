#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The platform's file-system door: whole files read and written in one go.

// The bytes of the file at `path`; nothing, with `error` set to
// "cannot read PATH: reason", when it cannot be read.
std::optional<std::string> read_file(const std::string& path, std::string& error);

// What fopen would give a new file: 0666 less the umask.
mode_t creation_mode();

// The write call a writer hands its bytes to (POSIX write). Tests put a
// failing one in to see a full disk or an I/O error for real.
using WriteFunction = ssize_t (*)(int descriptor, const void* bytes, std::size_t count);

// A file replaced as a whole: the new content goes to a temporary file beside
// the old one, which is renamed over it only once every byte is on disk, so
// that a full disk or an I/O error never leaves a truncated file behind.
// A writer that is not committed removes its temporary file.
class AtomicFileWriter {
  public:
    enum class Step { kNone, kCreate, kWrite, kReplace };

    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the temporary file beside `path` with permission bits `mode`
    // and, when given, the owner `owner_user`:`owner_group` (kept where the
    // system allows; a change of owner comes first, since it clears set-id
    // bits).
    bool open(const std::string& path, mode_t mode, std::optional<uid_t> owner_user = {},
              std::optional<gid_t> owner_group = {});

    // Every byte of `bytes`, through partial writes and interruptions. A file
    // size limit shows as a failed write (EFBIG), never as SIGXFSZ ending
    // the process before the old file could be kept.
    bool write(std::string_view bytes, WriteFunction write_function = nullptr);

    // Syncs and closes the file, renames it over the path, then syncs the
    // directory so that the new name is on disk too (best effort).
    bool commit();

    // Closes and removes the temporary file, if there is one.
    void discard();

    // The step that failed and its errno.
    Step failed_step() const { return failed_step_; }
    int error_number() const { return error_number_; }

  private:
    bool fail(Step step, int error_number);

    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    Step failed_step_ = Step::kNone;
    int error_number_ = 0;
};

// Replaces the file at `path` with `bytes` through an AtomicFileWriter; on
// failure `error` says "cannot create PATH: reason" or "cannot write PATH:
// reason".
bool write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode,
                           std::string& error);

}  // namespace console
