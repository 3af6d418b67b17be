#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace viewer {

// The rest of a text that is still being read: a pipe that goes on coming,
// or a file read as far as the reader has gone.
class TextFeed {
  public:
    virtual ~TextFeed() = default;
    // A descriptor that is readable when more has come, or -1 when the
    // rest is read only when asked for (a file) or nothing more comes.
    virtual int descriptor() const = 0;
    // Reads on without waiting for a pipe, until `document` has `rows`
    // rows or all there is now, and makes `document` show them (its top
    // line stays); whether it grew.
    virtual bool read_on(Document& document, LineNumber rows) = 0;
    // Whether all there is has been read.
    virtual bool ended() const = 0;
    // How far the reading is through the text as long as it is now, 0 to 1.
    virtual double share_read() const = 0;
    // For a file whose bytes can be read again: whether it knows where
    // its lines lie among them; then the file's bytes as long as it is
    // now, the line (of the file, from 0) that holds a byte, and where a
    // line ends, each as far as it is read.
    virtual bool knows_bytes() const { return false; }
    virtual std::uint64_t total_bytes() const { return 0; }
    virtual LineNumber line_at_byte(std::uint64_t /*byte*/) { return 0; }
    virtual std::uint64_t end_of_line(LineNumber /*line*/) { return 0; }
    // Reads all there is to the text's end, waiting for a pipe to end (a
    // whole export needs it all).
    virtual void read_to_end(Document& document) {
        while (!ended() && read_on(document, std::numeric_limits<LineNumber>::max())) {
        }
    }
    // Whether the reader asked (with Ctrl-C) to stop a long read_on since
    // this was last asked; the read then stopped where it got to.
    virtual bool take_stop() { return false; }
    // For a text that comes at a pace of its own (a page's document over
    // the network): waits until `document` has `rows` rows, all has come,
    // the text has failed, or a key is pressed (which then acts as ever),
    // showing meanwhile how far it has come. Without a wait of its own,
    // reads on as far as the text goes now.
    virtual void wait_for_rows(Document& document, LineNumber rows) { read_on(document, rows); }
    // Whether the text turned out not to be the one it should be; what it
    // showed may then be no part of it, and the reading stops.
    virtual bool failed() const { return false; }

    // A file's end can be read back from its last byte before the count
    // reaches it: the tail. Its rows follow the counted rows in the
    // document's numbering, though not in the text, so their numbers are
    // provisional until the count meets them. The tail's first row, or -1
    // when every row follows the one before it.
    virtual LineNumber tail_row() const { return -1; }
    // Makes the text's last page known without reading all before it (a
    // file's end read back; the document's top line stays on its row, and
    // the last page is the caller's to show); whether it could, else the
    // caller reads on to the end.
    virtual bool read_end(Document& /*document*/) { return false; }
    // Reads the tail back by at least `rows` rows (fewer where it meets
    // the count, and the numbers are then the text's); the top line moves
    // with its row.
    virtual void read_back(Document& /*document*/, LineNumber /*rows*/) {}
    // Counts on a little while the reader waits for a key, so that the
    // tail's numbers become the text's; whether more is left to count.
    virtual bool count_aside(Document& /*document*/) { return false; }
    // The share of the text's bytes read up to the end of `row`, in
    // `share` (0 to 1), when it is known from where its rows lie.
    virtual bool share_through(LineNumber /*row*/, double& /*share*/) const { return false; }
    // Where `row`'s line ends among the file's bytes, for a row of the tail.
    virtual std::uint64_t row_end_byte(LineNumber /*row*/) { return 0; }
    // What lets a search over `document`'s rows read from the file be
    // stopped with Ctrl-C, and count on as it goes (the search then needs
    // no count beforehand), or null.
    virtual SearchInterrupt* interrupt(Document& /*document*/) { return nullptr; }
};

// The text file a pager shows: its name for the = box, and its feed when it
// is read as the reader goes (none: the document holds it all).
struct PagerFile {
    std::string name;  // as the user gave it ("-" is standard input)
    TextFeed* feed = nullptr;
};

// The viewer over a text file, with less's keys beside its own (see
// viewer/pager_keys.h for which): from `first_top_line` until Esc, q or
// ZZ, in `windows`, searching with `search`.
void run_pager(Document& document, const ViewerScreen& windows, SearchState& search,
               const PagerFile& file, LineNumber first_top_line = 0);

// The top row that shows `line` of the file (from 0) on the first row,
// or the last page when no page from there is full.
LineNumber top_row_for_file_line(const Document& document, LineNumber line);

// The top row for `percent` of the document's bytes, as less's NUMBER %:
// the row holding that byte at the top, within the last page.
LineNumber top_row_for_percent(const Document& document, long percent);

// The text of the = box: the file's name cut to fit, the file lines the
// page shows, their count and the byte position of the page's end, in at
// most `width` characters.
std::string where_text(const Document& document, const PagerFile& file, std::size_t width);

// The rows of the h window: keys, and what they do.
struct PagerHelpRow {
    const char* keys;
    const char* what;
};
extern const PagerHelpRow kPagerHelpRows[];
extern const int kPagerHelpRowCount;
// The window's width inside its frame.
constexpr std::int16_t kPagerHelpWidth = 74;

}  // namespace viewer
