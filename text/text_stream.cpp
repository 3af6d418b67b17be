#include "text/text_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace text {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A pipe's first block ends when nothing more comes for this long: the
// first screen must not wait for a writer that pauses.
constexpr int kPipePauseMilliseconds = 30;
constexpr std::size_t kReadChunk = std::size_t{1} << 20;
// The longest last line of a pipe shown before its line end comes.
constexpr std::size_t kLongestOpenLine = std::size_t{1} << 20;

// The bytes without a UTF-8 character cut short at their end (the rest of
// it is still to come), so that the cut does not count against UTF-8.
std::string_view whole_characters(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(bytes[bytes.size() - back]);
        if (byte < 0x80) {
            return bytes;
        }
        if (byte >= 0xC0) {
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            return length > back ? bytes.substr(0, bytes.size() - back) : bytes;
        }
    }
    return bytes;
}

// Where the whole lines of `bytes` end: after its last line feed, or after
// a last carriage return that is not the final byte (a line feed may still
// follow that one); 0 when no line is whole yet. Only the bytes from `from`
// on are new, so only they are looked through.
std::size_t whole_lines_end(std::string_view bytes, std::size_t from) {
    for (std::size_t at = bytes.size(); at > from; --at) {
        const char byte = bytes[at - 1];
        if (byte == '\n' || (byte == '\r' && at < bytes.size())) {
            return at;
        }
    }
    return 0;
}

}  // namespace

TextStream::~TextStream() {
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
}

int TextStream::descriptor() const {
    return pipe_ && !ended_ ? fd_ : -1;
}

double TextStream::share_read() const {
    if (pipe_ || ended_) {
        return 1.0;
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || status.st_size <= 0) {
        return 1.0;
    }
    const double share = static_cast<double>(consumed_) / static_cast<double>(status.st_size);
    return share < 1.0 ? share : 1.0;
}

std::size_t TextStream::read_more(std::size_t budget) {
    const std::size_t rows_before = file_.parsed.starts.size();
    std::string buffer(std::min(budget, kReadChunk), '\0');
    std::size_t left = budget;
    while (left > 0) {
        const ssize_t got = ::read(fd_, buffer.data(), std::min(left, buffer.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;  // a pipe with nothing more for now
        }
        if (got <= 0) {
            // The end (or a read that fails, which ends the text there); a
            // file that grows later is read on from here.
            if (!ended_) {
                take({}, true);
            }
            ended_ = true;
            break;
        }
        ended_ = false;
        take(std::string_view(buffer.data(), static_cast<std::size_t>(got)), false);
        left -= static_cast<std::size_t>(got);
    }
    if (!ended_ && left > 0) {
        show_open_line();  // the pipe has nothing more for now
    }
    const std::size_t rows = file_.parsed.starts.size();
    return rows > rows_before ? rows - rows_before : 0;
}

void TextStream::show_open_line() {
    // A line too long to be converted again each time the writer pauses
    // shows when its end comes.
    if (!pipe_ || ended_ || open_line_.shown || pending_.size() > kLongestOpenLine) {
        return;
    }
    std::string_view line = pending_;
    // A carriage return at the end may yet be one half of a CR LF, and a
    // UTF-8 character may be cut short: the line is shown without them.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    if (file_.encoding == Encoding::utf8 && file_.encoding_name == "UTF-8") {
        line = whole_characters(line);
    }
    if (line.empty()) {
        return;
    }
    const ParsedText& all = file_.parsed;
    open_line_ = OpenLine{true,
                          all.text.size(),
                          all.starts.size(),
                          all.continuations.size(),
                          all.changes.size(),
                          all.replaced_characters,
                          all.unknown_characters,
                          all.wrapped_lines};
    convert(line);
}

void TextStream::take_back_open_line() {
    if (!open_line_.shown) {
        return;
    }
    ParsedText& all = file_.parsed;
    all.text.resize(open_line_.text);
    all.starts.resize(open_line_.rows);
    all.continuations.resize(open_line_.continuations);
    all.changes.resize(open_line_.changes);
    all.replaced_characters = open_line_.replaced;
    all.unknown_characters = open_line_.unknown;
    all.wrapped_lines = open_line_.wrapped;
    open_line_ = OpenLine{};
    ++revision_;
}

void TextStream::take(std::string_view bytes, bool at_end) {
    take_back_open_line();
    consumed_ += bytes.size();
    const std::size_t from = pending_.size();
    pending_.append(bytes);
    if (!started_) {
        if (pending_.size() < kByteOrderMark.size() && !at_end &&
            kByteOrderMark.starts_with(pending_)) {
            return;
        }
        if (std::string_view(pending_).starts_with(kByteOrderMark)) {
            pending_.erase(0, kByteOrderMark.size());
            bom_ = true;
        }
        started_ = true;
    }
    const std::size_t end = at_end ? pending_.size() : whole_lines_end(pending_, from);
    if (end == 0) {
        return;
    }
    convert(std::string_view(pending_).substr(0, end));
    pending_.erase(0, end);
}

// The lines of `lines` converted as a whole file's are, and added after
// those converted before: their rows, the rows that go on with a wrapped
// line, their changes with the file's own line numbers, and the counts.
void TextStream::convert(std::string_view lines) {
    const ParsedText part = convert_lines(lines, file_);
    ++revision_;
    ParsedText& all = file_.parsed;
    const auto text_base = static_cast<std::uint32_t>(all.text.size());
    const auto row_base = static_cast<std::uint32_t>(all.starts.size());
    all.text += part.text;
    for (const std::uint32_t start : part.starts) {
        all.starts.push_back(text_base + start);
    }
    for (format::RowContinuation continuation : part.continuations) {
        continuation.row += row_base;
        all.continuations.push_back(continuation);
    }
    for (TextError change : part.changes) {
        if (all.changes.size() < kMaxReportedFaults) {
            change.line += static_cast<int>(source_lines_);
            all.changes.push_back(std::move(change));
        }
    }
    all.replaced_characters += part.replaced_characters;
    all.unknown_characters += part.unknown_characters;
    all.wrapped_lines += part.wrapped_lines;
    // Every line of the run ends with a line end but perhaps the last.
    std::size_t source_lines = 0;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        if (lines[at] == '\n' ||
            (lines[at] == '\r' && (at + 1 == lines.size() || lines[at + 1] != '\n'))) {
            ++source_lines;
        }
    }
    source_lines_ += source_lines;
}

std::unique_ptr<TextStream> open_text_stream(const std::string& path, const ReadOptions& read,
                                             std::string& error) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? "standard input" : path;
    std::unique_ptr<TextStream> stream(new TextStream);
    if (standard_input) {
        stream->fd_ = STDIN_FILENO;
    } else {
        // A FIFO waits here for its writer, as `cat` would (Ctrl-C ends the
        // wait), so that it is not read as empty before the writer comes.
        stream->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (stream->fd_ < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        stream->owned_ = true;
    }
    struct stat status {};
    if (::fstat(stream->fd_, &status) != 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
        error = "cannot read " + name + ": " + std::strerror(EISDIR);
        return nullptr;
    }
    const bool terminal = ::isatty(stream->fd_) != 0;
    stream->pipe_ = !S_ISREG(status.st_mode) && !terminal;
    stream->terminal_ = terminal;

    // The first block: a file's first 64 KiB; a pipe's first bytes, waited
    // for, and what follows them until the writer pauses.
    std::string first;
    bool at_end = false;
    std::string buffer(kFirstBlockBytes, '\0');
    while (first.size() < kFirstBlockBytes) {
        if (stream->pipe_ && !first.empty()) {
            pollfd ready{stream->fd_, POLLIN, 0};
            if (::poll(&ready, 1, kPipePauseMilliseconds) <= 0) {
                break;
            }
        }
        const ssize_t got = ::read(stream->fd_, buffer.data(), kFirstBlockBytes - first.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot read " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        if (got == 0) {
            at_end = true;
            break;
        }
        first.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (first.find('\0') != std::string::npos) {
        error = name + ": a binary file (it holds NUL bytes), not a text";
        return nullptr;
    }
    std::string_view sample = first;
    if (sample.starts_with(kByteOrderMark)) {
        sample.remove_prefix(kByteOrderMark.size());
    }
    // The encoding and the code page are chosen once, from the first block.
    stream->file_ = choose_reading(name, at_end ? sample : whole_characters(sample), read);
    if (stream->pipe_) {
        stream->first_block_ = first;
        // From here a pipe is read without waiting: the reader waits for
        // its keys and the pipe's bytes at once.
        ::fcntl(stream->fd_, F_SETFL, ::fcntl(stream->fd_, F_GETFL) | O_NONBLOCK);
    }
    stream->take(first, at_end);
    stream->ended_ = at_end;
    stream->show_open_line();
    if (terminal) {
        // Keys come from the same terminal: its text is all read first.
        while (!stream->ended_) {
            stream->read_more(kReadChunk);
        }
    }
    return stream;
}

}  // namespace text
