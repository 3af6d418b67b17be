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

    // Counts on through at most `budget` bytes of the file; the rows added.
    std::size_t count_more(std::size_t budget);
    // Whether the whole file, as long as it is now, is counted.
    bool ended() const { return ended_; }
    std::size_t row_count() const { return rows_; }
    const std::vector<format::RowContinuation>& continuations() const { return continuations_; }
    // The share of the file's bytes counted, 0 to 1.
    double share_counted() const;
    // Row `row` (below row_count) as its NUL-terminated code page 437 bytes,
    // valid until another row of another group is asked for; its length in
    // `length`. An unreadable file gives an empty row.
    const char* row(std::size_t row, std::size_t& length);
    // The file's bytes as long as it is now.
    std::uint64_t file_bytes() const;
    // The line of the file (from 0) that holds byte `byte`, as far as it is
    // counted (the last line counted for a byte past that).
    std::size_t line_at_byte(std::uint64_t byte);
    // Where line `line` of the file (from 0) ends, its line end included,
    // as far as it is counted.
    std::uint64_t end_of_line(std::size_t line);
    // What the conversion changed so far, as a whole file's summary says it.
    const TextFile& summary() const { return summary_; }

  private:
    struct Group {
        std::uint64_t offset;  // where its first line starts in the file
        std::uint64_t end;     // where its last line ends
        std::size_t first_row;
        std::size_t rows;
        std::size_t first_line;  // the file's line it starts with, from 0
    };
    struct Converted {
        std::size_t group;
        ParsedText lines;
    };
    bool read_at(std::uint64_t offset, std::size_t count, std::string& bytes) const;
    void add_group(std::uint64_t offset, std::string_view lines);
    ParsedText& converted(std::size_t group);

    int fd_;
    std::uint64_t counted_;  // the file is counted up to here, at a line's start
    bool ended_ = false;
    std::size_t rows_ = 0;
    std::vector<Group> groups_;
    std::vector<format::RowContinuation> continuations_;
    std::list<Converted> cache_;  // the most recently used first
    TextFile summary_;            // how the lines are taken in, and what changed
    std::size_t summary_lines_ = 0;
};

}  // namespace text
