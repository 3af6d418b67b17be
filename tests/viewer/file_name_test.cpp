#include "viewer/file_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A name reaches the screen in code page 437, never with a byte that a
// terminal would act on, and a long one keeps its end.
TEST(FileName, ShowsWhatTheScreenCanAndCutsFromTheFront) {
    struct Case {
        const char* what;
        std::string name;
        std::size_t width;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain", "notes.txt", 20, "notes.txt"},
        {"exactly the room", "notes.txt", 9, "notes.txt"},
        {"UTF-8 in code page 437", "caf\xC3\xA9.txt", 20, "caf\x82.txt"},
        {"controls", "a\x1b[2Jb\tc\x7f", 20, "a?[2Jb?c?"},
        {"a C1 control",
         "a\xC2\x9B"
         "b",
         20, "a?b"},
        {"no UTF-8", "a\xFF\xC3", 20, "a??"},
        {"not in code page 437", "\xE2\x82\xAC.txt", 20, "?.txt"},
        {"too long: its end", "/home/someone/projects/notes.txt", 16, "...cts/notes.txt"},
        {"a room smaller than the cut", "abcdef", 2, "ef"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(viewer::name_on_screen(row.name, row.width), row.shown);
    }
}

}  // namespace
