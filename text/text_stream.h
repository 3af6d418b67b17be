#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "text/text_file.h"

namespace text {

// The most bytes looked at before the terminal is taken: a NUL among them
// refuses the file as binary while the terminal is still as it was.
constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;

// A text file read as the reader goes: its first block at once, the rest
// as it is asked for (a file) or as it comes (a pipe, a FIFO), each run of
// whole lines converted as doxview converts a file (see convert_text_file;
// the encoding and the code page are chosen from the first block). What has been converted
// so far is a line table that only grows.
class TextStream {
  public:
    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // The lines so far, their changes and the name and encoding, as a
    // whole file's conversion gives them.
    const TextFile& file() const { return file_; }
    // The descriptor that has more of a pipe to read when it is readable,
    // or -1 for a file, which is read when asked.
    int descriptor() const;
    // Whether all there is has been read: the end of a pipe, or of a file
    // as long as it is now (a file may grow again, which read_more sees).
    bool ended() const { return ended_; }
    // Reads on, at most `budget` bytes, without waiting for a pipe, and
    // converts the whole lines among them (and the last line at the end);
    // the number of rows added.
    std::size_t read_more(std::size_t budget);
    // Counts every change of the lines so far (lines added, an open last
    // line shown or taken back): a reader shows them again when it moved.
    std::size_t revision() const { return revision_; }
    // How far the reading is through what the file holds now, 0 to 1; a
    // pipe's whole is never known, so it is 1 there.
    double share_read() const;
    // A regular file (not a pipe, a FIFO or a terminal), which can be read
    // again from anywhere.
    bool regular() const { return !pipe_ && !terminal_; }
    int file_descriptor() const { return fd_; }
    // A pipe (or a FIFO): read as it comes, never again.
    bool pipe() const { return pipe_; }
    // A pipe's first block as it came, its byte order mark included, for a
    // copy of the pipe's bytes that starts with them.
    const std::string& first_block() const { return first_block_; }
    // Where the text begins in the file: after its byte order mark.
    std::uint64_t text_start() const { return bom_ ? 3 : 0; }

  private:
    friend std::unique_ptr<TextStream> open_text_stream(const std::string& path,
                                                        const ReadOptions& read,
                                                        std::string& error);
    TextStream() = default;
    void take(std::string_view bytes, bool at_end);
    void convert(std::string_view lines);
    void show_open_line();
    void take_back_open_line();

    // A pipe's last line whose line end has not come yet is shown as it is
    // so far, as rows after the whole lines; these are the sizes and counts
    // before it, to take it back when the rest of it comes.
    struct OpenLine {
        bool shown = false;
        std::size_t text = 0;
        std::size_t rows = 0;
        std::size_t continuations = 0;
        std::size_t changes = 0;
        std::size_t replaced = 0;
        std::size_t unknown = 0;
        std::size_t wrapped = 0;
    };

    int fd_ = -1;
    bool owned_ = false;
    bool pipe_ = false;
    bool ended_ = false;
    bool terminal_ = false;
    bool started_ = false;  // the byte order mark has been looked for
    bool bom_ = false;
    std::size_t consumed_ = 0;
    std::string pending_;  // read, but not yet a whole line
    std::string first_block_;
    std::size_t source_lines_ = 0;
    std::size_t revision_ = 0;
    OpenLine open_line_;
    TextFile file_;  // how the lines are taken in, and the lines so far
};

// Opens the text file at `path` ("-" for standard input) and reads its first
// block (a pipe: what comes until it pauses, after waiting for its first
// bytes as `cat` would), choosing from it how the text is read (as
// convert_text_file does, with `read` for what the user told); nothing when it cannot be read or is
// binary (a NUL in the first block), with `error` saying so in one line. A terminal on standard
// input is read to its end first, since its keys are the reader's.
std::unique_ptr<TextStream> open_text_stream(const std::string& path, const ReadOptions& read,
                                             std::string& error);

}  // namespace text
