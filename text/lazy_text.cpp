#include "text/lazy_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// Whether a line's bytes can be found and converted without the bytes
// before it: a line end is the bytes 0A or 0D wherever they stand, and the
// conversion needs no state carried over from an earlier line. So it is in
// UTF-8, in code pages of one byte, and in the multibyte codes whose
// second bytes are never 0A or 0D (EUC, Shift_JIS, GBK, GB18030, Big5);
// not in UTF-16 and UTF-32, whose line feeds are two or four bytes, nor in
// codes that shift between character sets (ISO-2022, UTF-7, HZ).
bool lines_stand_alone(const TextFile& reading) {
    if (reading.encoding == Encoding::cp437) {
        return true;
    }
    std::string name;
    for (const char c : reading.encoding_name) {
        if (c != '-' && c != '_') {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    for (const char* shifting : {"UTF16", "UTF32", "UCS2", "UCS4", "UNICODE", "UTF7", "ISO2022",
                                 "CSISO2022", "HZ", "CP1200", "CP1201", "CP12000", "CP12001"}) {
        if (name.starts_with(shifting)) {
            return false;
        }
    }
    return true;
}

// Bytes read back at a time, a tail group's size and the reach of one
// look for a line start: a few pages of common text, so that End and PgUp
// convert little more than they show.
constexpr std::size_t kTailStep = std::size_t{8} << 10;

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
    if (open_end_ && !has_tail() && file_bytes() > counted_) {
        reopen_last_group();
    }
    // A line still coming is looked through again only once the file has
    // twice the bytes it had when it was last looked through without its
    // end, so that a long line a fast writer sends costs a linear time.
    if (growing_ && open_from_ == counted_ && open_scanned_ > counted_ &&
        file_bytes() - counted_ < 2 * (open_scanned_ - counted_)) {
        return 0;
    }
    const std::size_t rows_before = rows_;
    // The count goes no further than the tail, which begins a line: the
    // lines before it end there, as they would at the file's end.
    bool before_tail = has_tail();
    if (before_tail) {
        budget = static_cast<std::size_t>(std::min<std::uint64_t>(budget, tail_start_ - counted_));
        if (budget == 0) {
            take_in_tail();
            return rows_ - rows_before;
        }
    }
    std::string bytes;
    const bool read = read_at(counted_, budget, bytes);
    if (before_tail && bytes.size() < budget) {
        // The file has shrunk below the tail: its end is elsewhere now.
        drop_tail();
        before_tail = false;
    }
    if (!read) {
        ended_ = !growing_;
        return 0;
    }
    // The bytes end the file (or the part before the tail) when fewer came
    // than were asked for, unless more is still being written to it.
    const bool at_end = (before_tail && counted_ + bytes.size() == tail_start_) ||
                        (bytes.size() < budget && !growing_);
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
    if (at == 0 && !at_end && bytes.size() == budget && budget < (std::size_t{1} << 30)) {
        return count_more(budget * 2);
    }
    if (at == 0 && !at_end) {
        open_from_ = counted_;
        open_scanned_ = counted_ + bytes.size();
    }
    if (before_tail) {
        if (counted_ == tail_start_) {
            take_in_tail();
        }
        return rows_ - rows_before;
    }
    ended_ = at_end && at == bytes.size();
    open_end_ = ended_ && at > 0 && bytes[at - 1] != '\n';
    return rows_ - rows_before;
}

// The file has grown after a count that ended inside its last line: that
// line's group is taken back (its rows, wraps and counts) to be counted
// again with the bytes that go on with it, as one line.
void LazyText::reopen_last_group() {
    open_end_ = false;
    if (groups_.empty()) {
        return;
    }
    const Group group = groups_.back();
    groups_.pop_back();
    const auto first_taken =
        std::lower_bound(continuations_.begin(), continuations_.end(), group.first_row,
                         [](const format::RowContinuation& continuation, std::size_t row) {
                             return continuation.row < row;
                         });
    continuations_.erase(first_taken, continuations_.end());
    ParsedText& all = summary_.parsed;
    all.changes.resize(std::min(all.changes.size(), changes_before_last_));
    all.replaced_characters = replaced_before_last_;
    all.unknown_characters = unknown_before_last_;
    all.wrapped_lines = wrapped_before_last_;
    summary_lines_ = group.first_line;
    rows_ = group.first_row;
    counted_ = group.offset;
    ended_ = false;
    cache_.remove_if([&group](const Converted& converted) {
        return converted.offset == group.offset && converted.end == group.end;
    });
}

void LazyText::add_group(std::uint64_t offset, std::string_view lines) {
    changes_before_last_ = summary_.parsed.changes.size();
    replaced_before_last_ = summary_.parsed.replaced_characters;
    unknown_before_last_ = summary_.parsed.unknown_characters;
    wrapped_before_last_ = summary_.parsed.wrapped_lines;
    open_end_ = false;
    ParsedText part = convert_lines(lines, summary_);
    Group group{offset, offset + lines.size(), rows_, part.starts.size(), summary_lines_};
    // The tail's continuations stay the last ones, their rows one group
    // further on.
    const auto tail_begin =
        static_cast<std::ptrdiff_t>(continuations_.size() - tail_continuations_);
    for (auto it = continuations_.begin() + tail_begin; it != continuations_.end(); ++it) {
        it->row += static_cast<std::uint32_t>(part.starts.size());
    }
    std::vector<format::RowContinuation> added;
    for (format::RowContinuation continuation : part.continuations) {
        continuation.row += static_cast<std::uint32_t>(rows_);
        added.push_back(continuation);
    }
    continuations_.insert(continuations_.begin() + tail_begin, added.begin(), added.end());
    if (has_tail()) {
        moved_ += part.starts.size();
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
    // A group just counted is likely the next one shown, unless the count
    // runs on towards the tail while the reader is elsewhere.
    if (!has_tail() || keep_counted_) {
        keep_converted(group.offset, group.end, std::move(part));
    }
}

void LazyText::keep_converted(std::uint64_t offset, std::uint64_t end, ParsedText lines) {
    cache_.push_front(Converted{offset, end, std::move(lines)});
    if (cache_.size() > kCachedGroups) {
        cache_.pop_back();
    }
}

ParsedText& LazyText::converted(std::uint64_t offset, std::uint64_t end) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->offset == offset && it->end == end) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().lines;
        }
    }
    std::string bytes;
    read_at(offset, static_cast<std::size_t>(end - offset), bytes);
    keep_converted(offset, end, convert_lines(bytes, summary_));
    return cache_.front().lines;
}

const ParsedText& LazyText::group_of_row(std::size_t row, std::size_t& first) {
    if (row >= rows_) {
        const TailGroup& group = tail_[tail_group_of(row - rows_)];
        first = rows_ + tail_rows_ - group.rows_to_end;
        return converted(group.offset, group.end);
    }
    const auto after = std::upper_bound(
        groups_.begin(), groups_.end(), row,
        [](std::size_t wanted, const Group& group) { return wanted < group.first_row; });
    const Group& group = *(after - 1);
    first = group.first_row;
    return converted(group.offset, group.end);
}

const char* LazyText::row(std::size_t row, std::size_t& length) {
    if (row >= rows_ + tail_rows_) {
        length = 0;
        return "";
    }
    std::size_t first = 0;
    const ParsedText& lines = group_of_row(row, first);
    const std::size_t index = row - first;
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

namespace text {

std::size_t LazyText::tail_group_of(std::size_t row) const {
    // rows_to_end falls from each group to the next; the group holding
    // `row` is the last one that starts at or before it.
    const std::size_t to_end = tail_rows_ - row;
    const auto after = std::partition_point(
        tail_.begin(), tail_.end(),
        [to_end](const TailGroup& group) { return group.rows_to_end >= to_end; });
    return static_cast<std::size_t>(after - tail_.begin()) - 1;
}

std::size_t LazyText::take_moved() {
    const std::size_t moved = moved_;
    moved_ = 0;
    return moved;
}

// The line start nearest at or before `target` (the count's place is one),
// looking back no further than kLongestTailLine before the tail; false when
// there is none in reach.
bool LazyText::line_start_before(std::uint64_t target, std::uint64_t& start) const {
    const std::uint64_t floor =
        std::max(counted_, tail_start_ > kLongestTailLine ? tail_start_ - kLongestTailLine : 0);
    std::uint64_t high = target;  // the places still to look at: floor to high
    for (;;) {
        const std::uint64_t low = std::max(floor, high > kTailStep ? high - kTailStep : 0);
        // A line starts after a line feed, and after a carriage return that
        // no line feed follows: the bytes on both sides of each place.
        const std::uint64_t from = low > 0 ? low - 1 : 0;
        std::string bytes;
        if (!read_at(from, static_cast<std::size_t>(high + 1 - from), bytes)) {
            return false;
        }
        for (std::uint64_t place = high + 1; place-- > low;) {
            if (place == counted_) {
                start = place;
                return true;
            }
            const auto at = static_cast<std::size_t>(place - from);
            if (at == 0 || at > bytes.size()) {
                continue;
            }
            const char before = bytes[at - 1];
            const char after = at < bytes.size() ? bytes[at] : '\0';
            if (before == '\n' || (before == '\r' && after != '\n')) {
                start = place;
                return true;
            }
        }
        if (low == floor) {
            return false;
        }
        high = low - 1;
    }
}

std::size_t LazyText::read_back(std::size_t rows) {
    std::size_t gained = 0;
    while (gained < rows && has_tail() && tail_start_ > counted_) {
        // Lines back to the line start nearest a step before the tail
        // (further where a line is longer).
        std::uint64_t start =
            tail_start_ - std::min<std::uint64_t>(kTailStep, tail_start_ - counted_);
        if (!line_start_before(start, start)) {
            if (tail_rows_ > 0) {
                // A line too long to be read back before the tail: the
                // count goes on to it instead.
                while (has_tail()) {
                    count_more(std::size_t{1} << 20);
                }
            }
            return gained;
        }
        std::string bytes;
        read_at(start, static_cast<std::size_t>(tail_start_ - start), bytes);
        ParsedText part = convert_lines(bytes, summary_);
        const std::size_t part_rows = part.starts.size();
        // The tail's rows so far move on by the rows put before them.
        const auto tail_begin =
            static_cast<std::ptrdiff_t>(continuations_.size() - tail_continuations_);
        for (auto it = continuations_.begin() + tail_begin; it != continuations_.end(); ++it) {
            it->row += static_cast<std::uint32_t>(part_rows);
        }
        std::vector<format::RowContinuation> added;
        for (format::RowContinuation continuation : part.continuations) {
            continuation.row += static_cast<std::uint32_t>(rows_);
            added.push_back(continuation);
        }
        continuations_.insert(continuations_.begin() + tail_begin, added.begin(), added.end());
        tail_continuations_ += added.size();
        tail_rows_ += part_rows;
        tail_.insert(tail_.begin(),
                     TailGroup{start, tail_start_, part_rows, tail_rows_, part.replaced_characters,
                               part.unknown_characters, part.wrapped_lines});
        moved_ += part_rows;
        gained += part_rows;
        tail_start_ = start;
        keep_converted(start, tail_.front().end, std::move(part));
        if (tail_start_ == counted_) {
            take_in_tail();
            return 0;
        }
    }
    return gained;
}

void LazyText::drop_tail() {
    continuations_.resize(continuations_.size() - tail_continuations_);
    tail_.clear();
    tail_rows_ = 0;
    tail_continuations_ = 0;
}

// The count has met the tail: it reads the tail's bytes again as its own,
// so that their lines are counted and their changes named by place, and
// the rows keep their numbers (the tail's first row was the count's next).
void LazyText::take_in_tail() {
    const std::uint64_t end = tail_end_;
    drop_tail();
    while (counted_ < end && !ended_) {
        count_more(std::size_t{1} << 20);
    }
}

bool LazyText::reach_end(std::size_t rows, std::uint64_t counted_end) {
    const std::uint64_t end = file_bytes();
    if (end <= counted_) {
        // Counted to the end already, or the file has shrunk.
        drop_tail();
        count_more(std::size_t{256} << 10);
        return true;
    }
    if (has_tail() && tail_end_ == end) {
        if (tail_rows_ < rows) {
            read_back(rows - tail_rows_);
        }
        return true;
    }
    if (!has_tail() && (ended_ || end - counted_ <= counted_end)) {
        // Counted once more even when counted to the end: a file may grow.
        do {
            count_more(std::size_t{256} << 10);
        } while (!ended_);
        return true;
    }
    if (!lines_stand_alone(summary_)) {
        return false;
    }
    drop_tail();
    // The last line, then lines before it back to a page of rows.
    tail_start_ = end;
    tail_end_ = end;
    std::uint64_t start = end;
    if (end > counted_ && !line_start_before(end - 1, start)) {
        return false;
    }
    if (start == counted_) {
        while (!ended_) {
            count_more(std::size_t{1} << 20);
        }
        return true;
    }
    std::string bytes;
    read_at(start, static_cast<std::size_t>(end - start), bytes);
    ParsedText part = convert_lines(bytes, summary_);
    for (format::RowContinuation continuation : part.continuations) {
        continuation.row += static_cast<std::uint32_t>(rows_);
        continuations_.push_back(continuation);
    }
    tail_continuations_ = part.continuations.size();
    tail_rows_ = part.starts.size();
    tail_.push_back(TailGroup{start, end, tail_rows_, tail_rows_, part.replaced_characters,
                              part.unknown_characters, part.wrapped_lines});
    tail_start_ = start;
    keep_converted(start, end, std::move(part));
    if (tail_rows_ < rows) {
        read_back(rows - tail_rows_);
    }
    return true;
}

double LazyText::share_through(std::size_t row) const {
    const std::uint64_t bytes = file_bytes();
    if (bytes == 0) {
        return 1.0;
    }
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    double within = 1.0;
    if (row >= rows_ && row - rows_ < tail_rows_) {
        const TailGroup& group = tail_[tail_group_of(row - rows_)];
        offset = group.offset;
        end = group.end;
        within = static_cast<double>(row - rows_ - (tail_rows_ - group.rows_to_end) + 1) /
                 static_cast<double>(group.rows);
    } else if (!groups_.empty() && row < rows_) {
        const auto after = std::upper_bound(
            groups_.begin(), groups_.end(), row,
            [](std::size_t wanted, const Group& group) { return wanted < group.first_row; });
        const Group& group = *(after - 1);
        offset = group.offset;
        end = group.end;
        within = static_cast<double>(row - group.first_row + 1) / static_cast<double>(group.rows);
    } else {
        return share_counted();
    }
    const double through = static_cast<double>(offset) + within * static_cast<double>(end - offset);
    return std::min(1.0, through / static_cast<double>(bytes));
}

std::uint64_t LazyText::row_end_byte(std::size_t row) {
    if (row < rows_ || row - rows_ >= tail_rows_) {
        const std::size_t line = row < rows_ ? row - continuations_before(row) : summary_lines_;
        return end_of_line(line);
    }
    const TailGroup& group = tail_[tail_group_of(row - rows_)];
    const ParsedText& lines = converted(group.offset, group.end);
    const std::size_t index = row - rows_ - (tail_rows_ - group.rows_to_end);
    // The group's lines before the row's: its rows less those that go on
    // with a line.
    std::size_t line = index;
    for (const format::RowContinuation& continuation : lines.continuations) {
        if (continuation.row <= index) {
            --line;
        }
    }
    std::string bytes;
    if (!read_at(group.offset, static_cast<std::size_t>(group.end - group.offset), bytes)) {
        return group.end;
    }
    std::size_t counted = 0;
    const std::size_t end = lines_end(bytes, line + 1, true, counted);
    return counted == line + 1 ? group.offset + end : group.end;
}

std::size_t LazyText::continuations_before(std::size_t row) const {
    const auto tail_begin = continuations_.end() - static_cast<std::ptrdiff_t>(tail_continuations_);
    const auto after =
        std::upper_bound(continuations_.begin(), tail_begin, row,
                         [](std::size_t wanted, const format::RowContinuation& continuation) {
                             return wanted < continuation.row;
                         });
    return static_cast<std::size_t>(after - continuations_.begin());
}

TextFile LazyText::summary() const {
    TextFile summary = summary_;
    for (const TailGroup& group : tail_) {
        summary.parsed.replaced_characters += group.replaced;
        summary.parsed.unknown_characters += group.unknown;
        summary.parsed.wrapped_lines += group.wrapped;
    }
    return summary;
}

}  // namespace text
