#include "text/lazy_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace text {

namespace {

// Where the first `lines` whole lines of `bytes` end, or fewer when there
// are fewer; a carriage return as the very last byte is no line end yet
// unless `at_end` (a line feed may follow it).
std::size_t lines_end(std::string_view bytes, std::size_t lines, bool at_end,
                      std::size_t& counted) {
    counted = 0;
    std::size_t end = 0;
    for (std::size_t at = 0; at < bytes.size() && counted < lines; ++at) {
        const char byte = bytes[at];
        if (byte == '\n') {
            ++counted;
            end = at + 1;
        } else if (byte == '\r') {
            if (at + 1 < bytes.size()) {
                if (bytes[at + 1] != '\n') {
                    ++counted;
                    end = at + 1;
                }
            } else if (at_end) {
                ++counted;
                end = at + 1;
            }
        }
    }
    return end;
}

}  // namespace

LazyText::LazyText(int descriptor, std::uint64_t start, const TextFile& reading)
    : fd_(descriptor), counted_(start), summary_(reading) {
    summary_.parsed = ParsedText{};
}

LazyText::~LazyText() {
    ::close(fd_);
}

std::uint64_t LazyText::file_bytes() const {
    struct stat status {};
    return ::fstat(fd_, &status) == 0 && status.st_size > 0
               ? static_cast<std::uint64_t>(status.st_size)
               : counted_;
}

std::size_t LazyText::line_at_byte(std::uint64_t byte) {
    if (groups_.empty()) {
        return 0;
    }
    const auto after = std::upper_bound(
        groups_.begin(), groups_.end(), byte,
        [](std::uint64_t wanted, const Group& group) { return wanted < group.offset; });
    const Group& group = after == groups_.begin() ? groups_.front() : *(after - 1);
    std::string bytes;
    const std::uint64_t upto = std::min(byte, group.end);
    // One byte more than the lines before `byte`: a carriage return just
    // before it ends a line only when no line feed follows.
    if (upto <= group.offset ||
        !read_at(group.offset, static_cast<std::size_t>(upto - group.offset + 1), bytes)) {
        return group.first_line;
    }
    const std::size_t before = static_cast<std::size_t>(upto - group.offset);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < before; ++at) {
        if (bytes[at] == '\n' ||
            (bytes[at] == '\r' && (at + 1 >= bytes.size() || bytes[at + 1] != '\n'))) {
            ++lines;
        }
    }
    return group.first_line + lines;
}

std::uint64_t LazyText::end_of_line(std::size_t line) {
    if (groups_.empty()) {
        return counted_;
    }
    const auto after = std::upper_bound(
        groups_.begin(), groups_.end(), line,
        [](std::size_t wanted, const Group& group) { return wanted < group.first_line; });
    const Group& group = after == groups_.begin() ? groups_.front() : *(after - 1);
    std::string bytes;
    if (!read_at(group.offset, static_cast<std::size_t>(group.end - group.offset), bytes)) {
        return group.end;
    }
    std::size_t counted = 0;
    const std::size_t end = lines_end(bytes, line - group.first_line + 1, true, counted);
    return counted == line - group.first_line + 1 ? group.offset + end : group.end;
}

double LazyText::share_counted() const {
    struct stat status {};
    if (ended_ || ::fstat(fd_, &status) != 0 || status.st_size <= 0) {
        return 1.0;
    }
    return std::min(1.0, static_cast<double>(counted_) / static_cast<double>(status.st_size));
}

bool LazyText::read_at(std::uint64_t offset, std::size_t count, std::string& bytes) const {
    bytes.resize(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return got > 0;
}

std::size_t LazyText::count_more(std::size_t budget) {
    const std::size_t rows_before = rows_;
    std::string bytes;
    if (!read_at(counted_, budget, bytes)) {
        ended_ = true;
        return 0;
    }
    // The bytes end the file when fewer came than were asked for.
    const bool at_end = bytes.size() < budget;
    std::size_t at = 0;
    for (;;) {
        std::size_t lines = 0;
        std::size_t end = lines_end(std::string_view(bytes).substr(at), kGroupLines, at_end, lines);
        if (lines < kGroupLines && at_end && at + end < bytes.size()) {
            end = bytes.size() - at;  // the last line, without a line end
        }
        if (end == 0) {
            break;
        }
        add_group(counted_, std::string_view(bytes).substr(at, end));
        counted_ += end;
        at += end;
        if (lines < kGroupLines) {
            break;
        }
    }
    // A line longer than what was read: read on with room for it.
    if (at == 0 && !at_end && budget < (std::size_t{1} << 30)) {
        return count_more(budget * 2);
    }
    ended_ = at_end && at == bytes.size();
    return rows_ - rows_before;
}

void LazyText::add_group(std::uint64_t offset, std::string_view lines) {
    ParsedText part = convert_lines(lines, summary_);
    Group group{offset, offset + lines.size(), rows_, part.starts.size(), summary_lines_};
    for (format::RowContinuation continuation : part.continuations) {
        continuation.row += static_cast<std::uint32_t>(rows_);
        continuations_.push_back(continuation);
    }
    ParsedText& all = summary_.parsed;
    for (TextError change : part.changes) {
        if (all.changes.size() < kMaxReportedFaults) {
            change.line += static_cast<int>(summary_lines_);
            all.changes.push_back(std::move(change));
        }
    }
    all.replaced_characters += part.replaced_characters;
    all.unknown_characters += part.unknown_characters;
    all.wrapped_lines += part.wrapped_lines;
    std::size_t counted = 0;
    lines_end(lines, lines.size(), true, counted);
    summary_lines_ += counted;
    rows_ += part.starts.size();
    groups_.push_back(group);
    // A group just counted is likely the next one shown.
    cache_.push_front(Converted{groups_.size() - 1, std::move(part)});
    if (cache_.size() > kCachedGroups) {
        cache_.pop_back();
    }
}

ParsedText& LazyText::converted(std::size_t group) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->group == group) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().lines;
        }
    }
    const Group& place = groups_[group];
    std::string bytes;
    read_at(place.offset, static_cast<std::size_t>(place.end - place.offset), bytes);
    cache_.push_front(Converted{group, convert_lines(bytes, summary_)});
    if (cache_.size() > kCachedGroups) {
        cache_.pop_back();
    }
    return cache_.front().lines;
}

const char* LazyText::row(std::size_t row, std::size_t& length) {
    const auto after = std::upper_bound(
        groups_.begin(), groups_.end(), row,
        [](std::size_t wanted, const Group& group) { return wanted < group.first_row; });
    const std::size_t group = static_cast<std::size_t>(after - groups_.begin()) - 1;
    const ParsedText& lines = converted(group);
    const std::size_t index = row - groups_[group].first_row;
    // A file changed since it was counted may give fewer rows: an empty one
    // stands for each missing.
    if (index >= lines.starts.size()) {
        length = 0;
        return "";
    }
    const std::string_view shown = lines.line(index);
    length = shown.size();
    return shown.data();
}

}  // namespace text
