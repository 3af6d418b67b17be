#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "text/lazy_text.h"
#include "text/text_file.h"

namespace testing_support {

// A text read lazily, counted to its end, holds what the whole file
// converted at once holds: its rows (read from the end back, so that every
// group is converted again; each ends in a NUL), its wraps and its changes.
inline void expect_whole_files_rows(text::LazyText& lazy, const text::TextFile& whole) {
    const std::vector<std::string> expected = whole.parsed.line_list();
    ASSERT_EQ(lazy.row_count(), expected.size());
    for (std::size_t i = expected.size(); i-- > 0;) {
        std::size_t length = 0;
        const char* shown = lazy.row(i, length);
        ASSERT_EQ(std::string(shown, length), expected[i]) << "row " << i;
        ASSERT_EQ(shown[length], '\0') << "row " << i;
    }
    ASSERT_EQ(lazy.continuations().size(), whole.parsed.continuations.size());
    for (std::size_t i = 0; i < lazy.continuations().size(); ++i) {
        EXPECT_EQ(lazy.continuations()[i].row, whole.parsed.continuations[i].row);
    }
    EXPECT_EQ(text::change_summary(lazy.summary()), text::change_summary(whole));
}

}  // namespace testing_support
