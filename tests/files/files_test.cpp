#include "files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ReadFile, ReadsFilesAndRefusesWhatIsNoFileInOneMessage) {
    const std::string folder = testing_support::scratch_folder();
    write_text(folder + "/text", "some text\n");
    write_text(folder + "/empty", "");
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::size_t max_bytes;
        std::optional<std::string> bytes;  // or the error
        std::string error;
    };
    const std::vector<Case> cases = {
        {folder + "/text", SIZE_MAX, "some text\n", ""},
        {folder + "/text", 4, "some", ""},
        {folder + "/empty", SIZE_MAX, "", ""},
        // No writer: read at once as empty, not waited for.
        {folder + "/fifo", SIZE_MAX, "", ""},
        // An endless device is read only as far as asked.
        {"/dev/zero", 5, std::string(5, '\0'), ""},
        {folder, SIZE_MAX, std::nullopt, "cannot read " + folder + ": Is a directory"},
        {folder + "/none", SIZE_MAX, std::nullopt,
         "cannot read " + folder + "/none: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(files::read_file(c.path, error, c.max_bytes), c.bytes) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(ReadFile, TheFirstBlockIsLookedAtBeforeTheRestAndASizeBeforeAnyByte) {
    const std::string folder = testing_support::scratch_folder();
    // A NUL past the first block is not the look's to see.
    const std::string late = std::string(files::kFirstBlockBytes, 'a') + '\0';
    write_text(folder + "/late", late);
    write_text(folder + "/early", std::string("a\0b", 3));
    const files::FirstBlockCheck no_nul = [](std::string_view block) -> std::optional<std::string> {
        if (block.find('\0') != std::string_view::npos) {
            return "a NUL in the first block";
        }
        return std::nullopt;
    };
    std::string error;
    EXPECT_EQ(files::read_file(folder + "/late", error, SIZE_MAX, no_nul), late);
    for (const std::string& path : {folder + "/early", std::string("/dev/zero")}) {
        EXPECT_EQ(files::read_file(path, error, SIZE_MAX / 2, no_nul), std::nullopt) << path;
        EXPECT_EQ(error, path + ": a NUL in the first block");
    }
    // A file of 1 GiB on no disk, refused by its size alone.
    const std::string sparse = folder + "/sparse";
    write_text(sparse, "");
    ASSERT_EQ(::truncate(sparse.c_str(), off_t{1} << 30), 0);
    EXPECT_EQ(files::regular_file_size(sparse), std::uint64_t{1} << 30);
    EXPECT_EQ(files::regular_file_size("/dev/zero"), std::nullopt);
    EXPECT_EQ(files::read_limited(sparse, 1000, "too long", error), std::nullopt);
    EXPECT_EQ(error, sparse + ": too long");
}

TEST(RefuseOutput, OnlyANewOrRegularFileThatIsNoInputMayBeReplaced) {
    const std::string folder = testing_support::scratch_folder();
    const std::string text = folder + "/text";
    write_text(text, "input\n");
    write_text(folder + "/other", "old output\n");
    ASSERT_EQ(link(text.c_str(), (folder + "/hard").c_str()), 0);
    ASSERT_EQ(symlink(text.c_str(), (folder + "/soft").c_str()), 0);
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(mknod((folder + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    struct Case {
        std::string path;
        std::optional<std::string> refusal;
    };
    std::vector<Case> cases = {
        {folder + "/new", std::nullopt},
        {folder + "/other", std::nullopt},
        {text, text + " is the input; write the result to another file"},
        {folder + "/hard",
         folder + "/hard is " + text + ", an input; write the result to another file"},
        {folder + "/soft",
         folder + "/soft is " + text + ", an input; write the result to another file"},
        {folder, folder + " is a directory; the output must be a regular file"},
        {folder + "/fifo", folder + "/fifo is a FIFO; the output must be a regular file"},
    };
    if (root) {
        cases.push_back(
            {folder + "/null", folder + "/null is a device; the output must be a regular file"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(files::refuse_output(c.path, {folder + "/none", text}), c.refusal) << c.path;
    }
    if (!root) {
        GTEST_SKIP() << "the device node row needs root (mknod)";
    }
}

}  // namespace
