#include "text/pipe_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/fixture.h"
#include "tests/text/whole_file_rows.h"
#include "text/lazy_text.h"
#include "text/text_file.h"

namespace {

// A pipe's bytes kept in a temporary file as they come and counted from it
// as a file's are: in parts cut anywhere (inside a line, a CR LF, a UTF-8
// character, a wrapped line), the rows, wraps and changes are the whole
// text's; the file has no name in its folder and only its owner may read it.
TEST(PipeSpool, APipeKeptInAFileIsReadAsTheWholeText) {
    const std::string folder = testing_support::scratch_folder() + "/spool";
    ::mkdir(folder.c_str(), 0700);
    ::setenv("TMPDIR", folder.c_str(), 1);
    std::string source;
    for (int i = 0; i < 3000; ++i) {
        source += "line " + std::to_string(i) + (i % 5 == 0 ? "\r\n" : "\n");
        if (i % 301 == 0) {
            source += std::string(100, 'w') + " caf\xC3\xA9 wrapped\n";
        }
    }
    source += std::string(300000, 'l') + "\none long line, longer than a part\n";
    source += "the last line without its end";
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const std::string first = source.substr(0, 1000);
    auto spool = text::open_pipe_spool(ends[0], first, false, "standard input");
    ::unsetenv("TMPDIR");
    ASSERT_TRUE(spool);
    struct stat status {};
    ASSERT_EQ(::fstat(spool->file(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    DIR* listing = ::opendir(folder.c_str());
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    EXPECT_TRUE(names.empty()) << names.front();

    text::TextFile reading = text::convert_text_file("standard input", source);
    reading.parsed = text::ParsedText{};
    text::LazyText lazy(::dup(spool->file()), 0, reading);
    // Parts of odd sizes, each counted as it comes; the last line is taken
    // as it is whenever the pipe has nothing more for now.
    std::size_t sent = first.size();
    for (std::size_t part = 1; sent < source.size(); part = part * 3 + 1) {
        const std::size_t size = std::min(part % 20000 + 1, source.size() - sent);
        ASSERT_EQ(::write(ends[1], source.data() + sent, size), static_cast<ssize_t>(size));
        sent += size;
        const std::size_t moved = spool->take(size / 2 + 1);
        lazy.set_growing(moved == size / 2 + 1);
        while (lazy.count_more(4096) > 0) {
        }
        spool->take(std::size_t{1} << 20);
        lazy.set_growing(false);
        while (lazy.count_more(4096) > 0) {
        }
    }
    ::close(ends[1]);
    spool->take(std::size_t{1} << 20);
    EXPECT_TRUE(spool->ended());
    EXPECT_EQ(spool->descriptor(), -1);
    while (!lazy.ended()) {
        lazy.count_more(4096);
    }
    EXPECT_EQ(spool->bytes(), source.size());
    EXPECT_TRUE(spool->fault().empty());
    const text::TextFile whole = text::convert_text_file("standard input", source);
    testing_support::expect_whole_files_rows(lazy, whole);
    ::close(ends[0]);
}

// A file that takes no more (here held to a size, as a full disk would
// hold it) stops the reading of the pipe there, and says so in one line
// that names where the text shown ends: nothing is dropped unsaid.
TEST(PipeSpool, AFullFileStopsTheReadingAndSaysWhere) {
    const std::string folder = testing_support::scratch_folder() + "/full";
    ::mkdir(folder.c_str(), 0700);
    ::setenv("TMPDIR", folder.c_str(), 1);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    auto spool = text::open_pipe_spool(ends[0], "first\n", false, "standard input");
    ::unsetenv("TMPDIR");
    ASSERT_TRUE(spool);
    const std::string more(40000, 'x');
    ASSERT_EQ(::write(ends[1], more.data(), more.size()), static_cast<ssize_t>(more.size()));
    // A write past the limit fails (EFBIG) instead of ending the process
    // with SIGXFSZ, whose default action the test keeps.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = 10000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    spool->take(std::size_t{1} << 20);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_TRUE(spool->ended());
    EXPECT_EQ(spool->bytes(), 10000U);
    EXPECT_NE(spool->fault().find("standard input"), std::string::npos) << spool->fault();
    EXPECT_NE(spool->fault().find("byte 10000"), std::string::npos) << spool->fault();
    EXPECT_EQ(spool->fault().find('\n'), std::string::npos);
    EXPECT_EQ(spool->take(100), 0U);
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
