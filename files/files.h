#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// The platform's file-system door: whole files read and written in one go.
// Below every layer but format; the POSIX implementation (files/posix/) and
// the browser's (files/browser/, where a written file becomes a download)
// are chosen by the build target.

// The last part of `path`: what follows its last '/', or all of it.
std::string file_name_of(const std::string& path);

// `path` as a message shows it: as it is when every character in it can be
// shown, else quoted the way a shell reads it back, $'...', with each
// control character, byte that is not UTF-8, bidirectional override or
// isolate and line or paragraph separator escaped (\033, \x80, \u202E),
// and so the quote and the backslash, so that no byte of a name reaches a
// terminal as part of a sequence or turns the rest of the line around.
std::string shown_path(std::string_view path);

// `message` with every character shown_path escapes written as its escape,
// unquoted: what a program writes on standard error, whatever name or
// value it quotes, so that nothing in it acts on the terminal. A message
// without such characters (one whose names went through shown_path) is
// left as it is.
std::string without_controls(std::string_view message);

// The bytes of the file at `path`, but no more than `max_bytes` of them, so
// that an endless device or a huge file cannot take all memory (a caller
// that passes its limit + 1 can tell a file that is too long); nothing, with
// `error` set to "cannot read PATH: reason", when it cannot be read (a
// directory gives "Is a directory"). Opening a FIFO does not wait for a
// writer: with none, it reads as empty.
//
// `first_block`, when given, is shown the file's first kFirstBlockBytes (or
// all of a shorter file) before anything more is read; a reason it gives
// ends the read there, with `error` "PATH: reason", so that a device of
// zeros is refused at once. A regular file is read into room of its own
// size; anything else into room reserved up to `max_bytes`, which costs
// address space but no memory until it is written, and never a copy of
// what was read.
using FirstBlockCheck = std::optional<std::string> (*)(std::string_view first_block);
constexpr std::size_t kFirstBlockBytes = 65536;
std::optional<std::string> read_file(const std::string& path, std::string& error,
                                     std::size_t max_bytes = SIZE_MAX,
                                     FirstBlockCheck first_block = nullptr);

// The size of the regular file at `path` (a link followed), or nothing when
// it is none or cannot be looked at.
std::optional<std::uint64_t> regular_file_size(const std::string& path);

// The bytes of the file at `path` when they are no more than `limit`, as a
// tool reads its inputs; nothing otherwise, with `error` set as read_file
// sets it or, for a longer file, to "PATH: " and `too_big`, which says why
// no such file can be right ("the text is over 1 MiB; ..."). A regular
// file's size is compared with the limit before any byte is read.
std::optional<std::string> read_limited(const std::string& path, std::size_t limit,
                                        std::string_view too_big, std::string& error,
                                        FirstBlockCheck first_block = nullptr);

// read_limited as a tool reads a file it is given by name: a FIFO is opened
// first and waits for its writer, as `cat` would (an ending signal ends the
// wait), instead of reading as empty before the writer comes.
std::optional<std::string> read_given_file(const std::string& path, std::size_t limit,
                                           std::string_view too_big, std::string& error);

// Why the file at `path` must not be replaced by a new file, or nothing when
// it may (it is a regular file or does not exist yet): a directory, device,
// FIFO or socket would be taken away by the rename itself, even /dev/null
// when root runs the program; and a file that is one of `inputs` (the same
// device and inode, whatever the names) would be lost. The reason reads
// "PATH is a device; the output must be a regular file" or "PATH is INPUT;
// write the result to another file".
std::optional<std::string> refuse_output(const std::string& path,
                                         const std::vector<std::string>& inputs);

// What fopen would give a new file: 0666 less the umask.
mode_t creation_mode();

// The write call a writer hands its bytes to (POSIX write). Tests put a
// failing one in to see a full disk or an I/O error for real.
using WriteFunction = ssize_t (*)(int descriptor, const void* bytes, std::size_t count);
// The call that reserves a file's space before it is written in place
// (posix_fallocate: an error number as its result, errno untouched).
using AllocateFunction = int (*)(int descriptor, off_t offset, off_t length);

// Every byte of `bytes` through `write_function` (POSIX write when null),
// through partial writes and interruptions; 0, or the errno of the failure.
// Nothing is written, and no call made, for no bytes. Signals are left as
// they are: a writer whose file may grow past the file size limit ignores
// SIGXFSZ around it (files/signal_ignored.h), as AtomicFileWriter does, so
// that the limit shows as EFBIG.
int write_all(int descriptor, std::string_view bytes, WriteFunction write_function = nullptr);

// A file replaced as a whole: the new content goes to a temporary file beside
// the old one, which is renamed over it only once every byte is on disk, so
// that a full disk or an I/O error never leaves a truncated file behind.
// A writer that is not committed removes its temporary file, and so does a
// signal that ends the process meanwhile (see remove_temporary_files).
//
// Where that cannot work, an existing regular file is written in place
// instead: when the directory takes no temporary file (a read-only directory
// holding a writable file), when it would refuse the rename (a sticky
// directory holding somebody else's file), and when the file has more than
// one link, which a rename would break. The file keeps its inode, links,
// owner, permissions, ACLs and extended attributes. Its new size is reserved
// before a byte is written, so a full disk fails with the old content
// untouched; then the content is written and the file cut to its length.
// The ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) are held
// from the first byte written in place until the file is cut and synced, so
// that a hang-up meanwhile ends the process only once the file is whole.
class AtomicFileWriter {
  public:
    enum class Step { kNone, kCreate, kWrite, kReplace };

    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter() { discard(); }

    // Creates the temporary file beside `path` with permission bits `mode`
    // and, when given, the owner `owner_user`:`owner_group` (kept where the
    // system allows; a change of owner comes first, since it clears set-id
    // bits); or opens the existing file for writing in place, as above.
    bool open(const std::string& path, mode_t mode, std::optional<uid_t> owner_user = {},
              std::optional<gid_t> owner_group = {});

    // Reserves `length` bytes, the whole size of the new content, before
    // its first byte is written, so that a full disk or quota fails here
    // with the old content untouched; the bytes written afterwards then go
    // to the file at once (in place as well), and a content of any size
    // needs no memory of its own. A failed reservation leaves the file at
    // its old length. Where the file system cannot reserve space itself,
    // `allocate_function` (posix_fallocate when null) reserves it by
    // writing, for which the file is open for reading too.
    bool reserve(off_t length, AllocateFunction allocate_function = nullptr);

    // Every byte of `bytes`, through partial writes and interruptions. A file
    // size limit shows as a failed write (EFBIG), never as SIGXFSZ ending
    // the process before the old file could be kept. In place without a
    // reservation, the bytes are kept until commit, which needs the whole
    // size first.
    bool write(std::string_view bytes, WriteFunction write_function = nullptr);

    // Syncs and closes the file, renames it over the path, then syncs the
    // directory so that the new name is on disk too (best effort). In place:
    // reserves the new size (unless reserve did), writes what is kept, cuts
    // the file to the length written and syncs.
    bool commit(AllocateFunction allocate_function = nullptr);

    // Whether open chose to write the existing file in place.
    bool in_place() const { return in_place_; }

    // Closes and removes the temporary file, if there is one.
    void discard();

    // The step that failed and its errno.
    Step failed_step() const { return failed_step_; }
    int error_number() const { return error_number_; }

  private:
    // Records the step that failed and its errno; always false, so that a
    // step can end with `return fail(...)`.
    bool fail(Step step, int error_number) {
        failed_step_ = step;
        error_number_ = error_number;
        return false;
    }
    bool open_in_place();
    bool write_in_place(std::string_view bytes, WriteFunction write_function);
    bool commit_in_place(AllocateFunction allocate_function);
    void release_signals();

    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    int temporary_slot_ = -1;
    bool in_place_ = false;
    std::string pending_;  // in place without a reservation: the content, written at commit
    WriteFunction write_function_ = nullptr;
    bool reserved_ = false;
    off_t written_ = 0;          // in place: the bytes written so far
    bool signals_held_ = false;  // in place: from the first byte written to the sync
    sigset_t signals_before_{};  // the mask to go back to then
    Step failed_step_ = Step::kNone;
    int error_number_ = 0;
};

// Removes every temporary file a writer has open. Safe in a signal handler
// (it only reads a fixed table and calls unlink): the terminal face calls it
// when a signal ends the program. A writer in a process that leaves SIGINT,
// SIGTERM, SIGHUP, SIGQUIT or SIGPIPE at their default (the tools) handles
// those itself while its temporary file exists: it removes the file and then
// dies of the signal as it would have.
void remove_temporary_files();

// Has remove_temporary_files (and a writer's handler of an ending signal)
// remove `path` too until it is released: a file, or a folder removed once
// the files in it are gone. The slot to release it by, or -1 when every
// slot is taken or the path is too long, and then only its owner removes
// it. The caller holds the ending signals from creating the path until it
// is held, so that none can come between.
int hold_temporary(const std::string& path, bool folder);
void release_temporary(int slot);

// Replaces the file at `path` with `bytes` through an AtomicFileWriter; on
// failure `error` says "cannot create PATH: reason" or "cannot write PATH:
// reason".
bool write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode,
                           std::string& error);

// Opens the file `name`, in the current directory, for replacement through
// `writer`, trying first everything that would make opening it for writing
// fail, so that not a byte is written when it cannot be done: a directory
// or other non-file of that name, an existing file nobody may write or the
// caller may not, a directory that takes no new file while no file of that
// name is there to be written in place. A symbolic link is followed, as
// opening it would be: its target is replaced (a dangling link is replaced
// by the file itself). An existing file's permission bits and owner are
// kept; a new file gets creation_mode().
//
// Nothing when `writer` is open and ready; otherwise why not, as "cannot
// write ASCII.DOX in /home/me: Permission denied" ("cannot create ..." when
// no file was there; a link's target is named by its own path).
std::optional<std::string> open_replacement(const std::string& name, AtomicFileWriter& writer);

}  // namespace files
