#pragma once

#include <cstdint>
#include <string>

#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace viewer {

// The text file a pager shows, for its = box.
struct PagerFile {
    std::string name;  // as the user gave it ("-" is standard input)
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
