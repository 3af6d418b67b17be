#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/folders.h"
#include "tests/support/fixture.h"

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to use it.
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
        // A fresh string for each row: a successful read has to leave it empty, and no message
        // carries over from the row before.
        std::string error;
        EXPECT_EQ(files::read_file(c.path, error, c.max_bytes), c.bytes) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

// A name goes into a message as it is unless a byte of it would act on
// the terminal or turn the line around; then it is quoted as a shell reads
// it back, every such character escaped.
TEST(ShownPath, NamesThatATerminalWouldTakeAsSequencesAreQuoted) {
    const std::pair<std::string, std::string> cases[] = {
        {"notes.txt", "notes.txt"},
        {"my notes/caf\u00e9 \u00e0 l'eau.txt", "my notes/caf\u00e9 \u00e0 l'eau.txt"},
        {"evil\x1b]0;owned\a.txt", "$'evil\\033]0;owned\\007.txt'"},
        {"line\nbreak", "$'line\\012break'"},
        {"csi\xc2\x9b"
         "2J",
         "$'csi\\u009B2J'"},
        {"del\x7f", "$'del\\177'"},
        {"right\u202eto left", "$'right\\u202Eto left'"},
        {"isolate\u2067x\u2069", "$'isolate\\u2067x\\u2069'"},
        {"lines\u2028apart", "$'lines\\u2028apart'"},
        {"latin1\xe9", "$'latin1\\xE9'"},
        {"cut\xe2\x82", "$'cut\\xE2\\x82'"},
        {"quote ' and \\ \x1b", "$'quote \\' and \\\\ \\033'"},
    };
    for (const auto& [path, shown] : cases) {
        EXPECT_EQ(files::shown_path(path), shown) << shown;
    }
    // A whole message keeps its words and quotes; only what would act on
    // the terminal is escaped.
    EXPECT_EQ(files::without_controls("unknown option '--x\x1b[2J' \u00e9"),
              "unknown option '--x\\033[2J' \u00e9");
    EXPECT_EQ(files::without_controls("it's fine: $'a\\033'"), "it's fine: $'a\\033'");
    // The messages of the file door use it.
    std::string error;
    EXPECT_FALSE(files::read_file("/no/such/\x1b[2J", error));
    EXPECT_EQ(error, "cannot read $'/no/such/\\033[2J': No such file or directory");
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
    // A hard link and a symlink each give the input a second name, which comparing paths as text
    // would not reveal.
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
    // Without root the node was not made, so its path would be that of a new file, which may be
    // written.
    if (root) {
        cases.push_back(
            {folder + "/null", folder + "/null is a device; the output must be a regular file"});
    }
    for (const Case& c : cases) {
        // The first input does not exist; the search has to go on past it to find the match with
        // the second.
        EXPECT_EQ(files::refuse_output(c.path, {folder + "/none", text}), c.refusal) << c.path;
    }
    // Skipping only after the loop keeps the other rows checked when the user is not root.
    if (!root) {
        GTEST_SKIP() << "the device node row needs root (mknod)";
    }
}

// A page of many files written into a new folder, as doxpack --web writes
// one, that a signal ends halfway: some files already in their place in the
// temporary folder, the others still temporaries beside it. Nothing of it
// may stay behind, whichever signal it is.
TEST(TemporaryFiles, ASignalRemovesEveryFileOfANewFolderAndTheFolder) {
    const std::string folder = testing_support::scratch_folder();
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        const std::vector<std::string> names = {
            "index.html", "a.css", "b.js", "c.wasm", "d.svg", "font-licence.md", "document.dox"};
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            files::NewFolder made(names);
            std::string error;
            if (!made.make(folder + "/site", error)) {
                ::_exit(2);
            }
            std::vector<std::unique_ptr<files::AtomicFileWriter>> writers;
            for (std::size_t i = 0; i < names.size(); ++i) {
                writers.push_back(std::make_unique<files::AtomicFileWriter>());
                if (!writers.back()->open(made.path() + "/" + names[i], 0644) ||
                    !writers.back()->write("bytes") || (i < 3 && !writers.back()->commit())) {
                    ::_exit(3);
                }
            }
            ::raise(signal_number);
            ::_exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
            << "signal " << signal_number << ", wait status " << status;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            left.push_back(entry.path().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << "signal " << signal_number;
    }
}

// What SIGXFSZ does while a write is under way, seen from inside the write
// call: only a file, which may grow past the size limit, has it ignored; a
// write to the terminal leaves the signals alone, and no bytes make no call.
int g_write_calls = 0;
bool g_file_size_signal_ignored = false;

ssize_t watching_write(int descriptor, const void* bytes, std::size_t count) {
    ++g_write_calls;
    struct sigaction current {};
    ::sigaction(SIGXFSZ, nullptr, &current);
    g_file_size_signal_ignored = current.sa_handler == SIG_IGN;
    return ::write(descriptor, bytes, count);
}

TEST(WriteAll, OnlyAFileBeingWrittenIgnoresTheFileSizeSignal) {
    struct Case {
        const char* name;
        std::string bytes;
        bool through_writer;
        int calls;
        bool ignored;
    };
    const Case cases[] = {
        {"write_all, as to the terminal", "abc", false, 1, false},
        {"write_all of no bytes", "", false, 0, false},
        {"a file replaced as a whole", "abc", true, 1, true},
    };
    const std::string folder = testing_support::scratch_folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_write_calls = 0;
        g_file_size_signal_ignored = false;
        if (c.through_writer) {
            files::AtomicFileWriter writer;
            ASSERT_TRUE(writer.open(folder + "/out.txt", 0644));
            ASSERT_TRUE(writer.write(c.bytes, watching_write));
            ASSERT_TRUE(writer.commit());
        } else {
            const int descriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ASSERT_GE(descriptor, 0);
            EXPECT_EQ(files::write_all(descriptor, c.bytes, watching_write), 0);
            ::close(descriptor);
        }
        EXPECT_EQ(g_write_calls, c.calls);
        EXPECT_EQ(g_file_size_signal_ignored, c.ignored);
        struct sigaction after {};
        ::sigaction(SIGXFSZ, nullptr, &after);
        EXPECT_EQ(after.sa_handler, SIG_DFL) << "the signal's action was not put back";
    }
}

}  // namespace
