#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace text {

// A pipe's bytes kept in an unlinked temporary file as they come, so that
// they are read back as a regular file's are (text/lazy_text.h) and the
// reader holds no more of them in memory however much the pipe carries.
// The file has no name from the start (or loses it at once), is readable by
// its owner alone, and goes when the program ends.
class PipeSpool {
  public:
    ~PipeSpool();
    PipeSpool(const PipeSpool&) = delete;
    PipeSpool& operator=(const PipeSpool&) = delete;

    // The temporary file, to be read with pread.
    int file() const { return file_; }
    // The pipe while it has more to give, else -1.
    int descriptor() const { return ended_ ? -1 : pipe_; }
    bool ended() const { return ended_; }
    // Moves at most `budget` bytes from the pipe to the file without
    // waiting for the pipe; the bytes moved. Nothing is moved once the
    // file could not take bytes (see fault).
    std::size_t take(std::size_t budget);
    // The bytes the file holds.
    std::uint64_t bytes() const { return written_; }
    // Why the file stopped taking the pipe's bytes (a full disk, say), in
    // one line, or empty: the text shown then ends where the file does.
    const std::string& fault() const { return fault_; }

  private:
    friend std::unique_ptr<PipeSpool> open_pipe_spool(int pipe, std::string_view first, bool ended,
                                                      const std::string& name);
    PipeSpool() = default;
    bool write_out(std::string_view bytes);

    int pipe_ = -1;
    int file_ = -1;
    bool ended_ = false;
    std::uint64_t written_ = 0;
    std::string name_;
    std::string fault_;
};

// Makes the temporary file in $TMPDIR, or in /tmp when that is not set
// (O_TMPFILE, or mkstemp and unlink where the file system lacks it), and
// writes `first`, the pipe's bytes read so far, to it; `ended` when the
// pipe has ended already. Nothing when no such file can be made or take
// `first`: the caller keeps the pipe's lines in memory instead. `name`
// names the text in a fault.
std::unique_ptr<PipeSpool> open_pipe_spool(int pipe, std::string_view first, bool ended,
                                           const std::string& name);

}  // namespace text
