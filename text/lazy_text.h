#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/row_continuation.h"
#include "text/text_file.h"

namespace text {

// A text file of any size shown without holding it: its lines are counted
// once, as far as the reader has gone, keeping only a checkpoint every
// kGroupLines lines of the file (where the group starts in the file and on
// which row) and the rows that go on with a wrapped line; a row is
// converted again from its group when it is shown, and a few groups stay
// converted. The file's conversion is convert_text_file's, group by group,
// so the rows are the same as a whole file's.
//
// The file's end can be read ahead of the count, backward from the last
// byte back to real line starts, in groups of whole lines: the tail. Its
// rows come after the counted rows in the numbering (row_count() holds
// both), so their numbers are provisional, and they move on as the count
// grows or the tail reaches further back (take_moved() says how far). When
// the count meets the tail, the count reads its bytes again and the numbers
// are the file's.
class LazyText {
  public:
    // Lines of the file per group: a group's rows are converted together.
    static constexpr std::size_t kGroupLines = 512;
    // Groups kept converted at once.
    static constexpr std::size_t kCachedGroups = 16;

    // Over the regular file at `descriptor` (which it closes), its lines
    // taken in as `reading` says (choose_reading); `start` is where the
    // text begins (after a byte order mark).
    LazyText(int descriptor, std::uint64_t start, const TextFile& reading);
    ~LazyText();
    LazyText(const LazyText&) = delete;
    LazyText& operator=(const LazyText&) = delete;

    // The longest run read backward in search of a line start: a file whose
    // last line is longer has no tail, and is counted forward to its end.
    static constexpr std::size_t kLongestTailLine = std::size_t{4} << 20;
    // The end of a file this close to the count is counted, not read back.
    static constexpr std::uint64_t kCountedEnd = std::uint64_t{1} << 20;

    // Counts on through at most `budget` bytes of the file, no further
    // than the tail; the rows added. Meeting the tail takes it in.
    std::size_t count_more(std::size_t budget);
    // Makes the file's last `rows` rows known, the file as long as it is
    // now: counted when its end is near, or else read back as a tail (a
    // tail read before the file grew is read again). False when the end
    // cannot be read back (lines that do not stand alone in the encoding,
    // or a last line over kLongestTailLine): the caller counts on instead.
    // `counted_end` says how near is near.
    bool reach_end(std::size_t rows, std::uint64_t counted_end = kCountedEnd);
    // Reads the tail further back, by at least `rows` rows where the file
    // has them before it; the rows it gained (0 when it met the count,
    // which took it in).
    std::size_t read_back(std::size_t rows);
    bool has_tail() const { return !tail_.empty(); }
    // Whether the file is still being written (a pipe's bytes kept in it as
    // they come): its last bytes are then no line until their line end
    // comes or this is set back, and the count does not end there.
    void set_growing(bool growing) { growing_ = growing; }
    // Whether the groups the count converts are kept converted even while a
    // tail is ahead of it (for a search that scans them next).
    void keep_counted(bool keep) { keep_counted_ = keep; }
    // The rows whose numbers are the file's: the counted ones; the tail's
    // follow them.
    std::size_t counted_rows() const { return rows_; }
    // Where the count has got to in the file.
    std::uint64_t counted_bytes() const { return counted_; }
    // How far the tail's rows moved in the numbering since this was last
    // asked.
    std::size_t take_moved();
    // The share of the file's bytes up to the end of `row`'s group of lines,
    // and within a group the share of its rows: 0 to 1.
    double share_through(std::size_t row) const;
    // Where the line of `row` ends in the file, its line end included.
    std::uint64_t row_end_byte(std::size_t row);
    // Whether the whole file, as long as it is now, is counted.
    bool ended() const { return ended_; }
    std::size_t row_count() const { return rows_ + tail_rows_; }
    const std::vector<format::RowContinuation>& continuations() const { return continuations_; }
    // The share of the file's bytes counted, 0 to 1.
    double share_counted() const;
    // Row `row` (below row_count) as its NUL-terminated code page 437 bytes,
    // valid until another row of another group is asked for; its length in
    // `length`. An unreadable file gives an empty row.
    const char* row(std::size_t row, std::size_t& length);
    // The converted group that holds `row` (below row_count), valid as
    // row()'s bytes are, and its first row.
    const ParsedText& group_of_row(std::size_t row, std::size_t& first);
    // The file's bytes as long as it is now.
    std::uint64_t file_bytes() const;
    // The line of the file (from 0) that holds byte `byte`, as far as it is
    // counted (the last line counted for a byte past that).
    std::size_t line_at_byte(std::uint64_t byte);
    // Where line `line` of the file (from 0) ends, its line end included,
    // as far as it is counted.
    std::uint64_t end_of_line(std::size_t line);
    // What the conversion changed so far, as a whole file's summary says it:
    // the counted lines, and the tail's counts (its lines have no numbers
    // yet, so none of its changes is named by place).
    TextFile summary() const;

  private:
    struct Group {
        std::uint64_t offset;  // where its first line starts in the file
        std::uint64_t end;     // where its last line ends
        std::size_t first_row;
        std::size_t rows;
        std::size_t first_line;  // the file's line it starts with, from 0
    };
    // A group of the tail: whole lines, `rows_to_end` rows from its first
    // to the tail's end, and what its conversion changed.
    struct TailGroup {
        std::uint64_t offset;
        std::uint64_t end;
        std::size_t rows;
        std::size_t rows_to_end;
        std::size_t replaced;
        std::size_t unknown;
        std::size_t wrapped;
    };
    struct Converted {
        std::uint64_t offset;  // the bytes converted, which name the group
        std::uint64_t end;
        ParsedText lines;
    };
    bool read_at(std::uint64_t offset, std::size_t count, std::string& bytes) const;
    void add_group(std::uint64_t offset, std::string_view lines);
    ParsedText& converted(std::uint64_t offset, std::uint64_t end);
    void keep_converted(std::uint64_t offset, std::uint64_t end, ParsedText lines);
    bool line_start_before(std::uint64_t target, std::uint64_t& start) const;
    std::size_t continuations_before(std::size_t row) const;
    void drop_tail();
    void take_in_tail();
    void reopen_last_group();
    // The tail group that holds tail row `row` (counted from the tail's
    // first row).
    std::size_t tail_group_of(std::size_t row) const;

    int fd_;
    std::uint64_t counted_;  // the file is counted up to here, at a line's start
    bool ended_ = false;
    std::size_t rows_ = 0;
    std::vector<Group> groups_;
    std::vector<format::RowContinuation> continuations_;
    std::list<Converted> cache_;  // the most recently used first
    TextFile summary_;            // how the lines are taken in, and what changed
    std::size_t summary_lines_ = 0;
    // The tail, in the file's order, from tail_start_ to tail_end_ (the
    // file's length when it was read).
    std::vector<TailGroup> tail_;
    std::uint64_t tail_start_ = 0;
    std::uint64_t tail_end_ = 0;
    std::size_t tail_rows_ = 0;
    std::size_t tail_continuations_ = 0;  // the last ones of continuations_
    std::size_t moved_ = 0;
    bool keep_counted_ = false;
    // The last group counted ends inside a line (the file's last bytes came
    // without a line feed, or with a carriage return a line feed may
    // follow): bytes added to the file later go on with that line, so the
    // group is counted again. What the summary held before it came:
    bool open_end_ = false;
    bool growing_ = false;
    // A growing file's last line was looked through from open_from_ to
    // open_scanned_ without finding its end.
    std::uint64_t open_from_ = 0;
    std::uint64_t open_scanned_ = 0;
    std::size_t changes_before_last_ = 0;
    std::size_t replaced_before_last_ = 0;
    std::size_t unknown_before_last_ = 0;
    std::size_t wrapped_before_last_ = 0;
};

}  // namespace text
