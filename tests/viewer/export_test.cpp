#include "viewer/export.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "screen/window.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// Box drawing (218 196 191, 179, 192 196 217) and empty lines, the last
// line empty as well.
const std::vector<std::string> kLines = {
    "\xDA\xC4\xC4\xC4\xBF", "\xB3 Where is the lantern? \xB3", "",
    "\xC0\xC4\xC4\xC4\xD9", "  Ask the ferryman twice.",       "",
};

std::string dos_text(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> directory_entries(const fs::path& directory = ".") {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// How a run of the export ended when the program ended.
struct Ending {
    int status = -1;
    std::string stdout_text;
    int cursor_shape = -1;
    bool screen_blank = false;
};

bool screen_blank() {
    for (int cell = 0; cell < console::kCells; ++cell) {
        if (console::g_screen[2 * cell] != ' ' && console::g_screen[2 * cell] != 0) {
            return false;
        }
    }
    return true;
}

// A write call that takes `g_bytes_left` bytes and then fails with
// `g_failure`, as a disk that fills up does.
std::size_t g_bytes_left = 0;
int g_failure = 0;

ssize_t failing_write(int descriptor, const void* bytes, std::size_t count) {
    if (g_bytes_left == 0) {
        errno = g_failure;
        return -1;
    }
    const std::size_t taken = count < g_bytes_left ? count : g_bytes_left;
    g_bytes_left -= taken;
    return ::write(descriptor, bytes, taken);
}

// Each test runs in a directory of its own.
class ExportTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        previous_directory_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "doxview-export-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
        // Others may enter: one case runs as an unprivileged user.
        fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_exec |
                                        fs::perms::others_exec | fs::perms::group_read |
                                        fs::perms::others_read);
        fs::current_path(directory_);
        previous_umask_ = ::umask(022);
        viewer::g_export_write = ::write;
    }

    void TearDown() override {
        viewer::g_export_write = ::write;
        ::umask(previous_umask_);
        fs::current_path(previous_directory_);
        for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
        fs::remove_all(directory_);
        ConsoleTest::TearDown();
    }

    // Runs the export expecting the program to end.
    Ending run_to_end() {
        Ending ending;
        try {
            viewer::export_document();
            ADD_FAILURE() << "the export returned";
        } catch (const console::ProcessEnded& ended) {
            ending.status = ended.status;
        }
        ending.stdout_text = machine.stdout_bytes;
        ending.cursor_shape = console::state().cursor_shape;
        ending.screen_blank = screen_blank();
        return ending;
    }

    // The same in a child process that first runs `prepare` (lowering a
    // limit, dropping privileges), so that nothing leaks into this one.
    Ending run_to_end_in_child(const std::function<void()>& prepare) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_ends[0]);
            prepare();
            const Ending ending = run_to_end();
            const std::string report =
                std::to_string(ending.status) + "\n" + std::to_string(ending.cursor_shape) + "\n" +
                (ending.screen_blank ? "1" : "0") + "\n" + ending.stdout_text;
            if (::write(pipe_ends[1], report.data(), report.size()) < 0) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(pipe_ends[1]);
        std::string report;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
            report.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipe_ends[0]);
        int wait_status = 0;
        ::waitpid(child, &wait_status, 0);
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
            << "the child did not finish its report";
        Ending ending;
        std::size_t first = report.find('\n');
        std::size_t second = report.find('\n', first + 1);
        std::size_t third = report.find('\n', second + 1);
        if (third == std::string::npos) {
            ADD_FAILURE() << "report: " << report;
            return ending;
        }
        ending.status = std::stoi(report.substr(0, first));
        ending.cursor_shape = std::stoi(report.substr(first + 1, second - first - 1));
        ending.screen_blank = report[second + 1] == '1';
        ending.stdout_text = report.substr(third + 1);
        return ending;
    }

    fs::path directory_;

  private:
    fs::path previous_directory_;
    mode_t previous_umask_ = 022;
};

void fill_screen() {
    for (int cell = 0; cell < console::kCells; ++cell) {
        console::g_screen[2 * cell] = '#';
        console::g_screen[2 * cell + 1] = 0x1E;
    }
}

TEST_F(ExportTest, WritesEveryLineWithCarriageReturnAndLineFeed) {
    load_document(kLines);
    fill_screen();
    console::cursor_shape(console::kCursorHidden);  // as the main sequence leaves it
    machine.type("q");
    EXPECT_EQ(viewer::export_document(), 'q');

    EXPECT_EQ(read_file("ASCII.DOX"), dos_text(kLines));
    EXPECT_EQ(directory_entries(), std::set<std::string>{"ASCII.DOX"});
    EXPECT_EQ(fs::status("ASCII.DOX").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);

    // The cleared screen with the four messages in white on black.
    EXPECT_EQ(text(1, 1, 31), "Creating ASCII DoX... All Done!");
    EXPECT_EQ(text(2, 1, 39), "ASCII.DOX Created in current directory.");
    EXPECT_EQ(text(4, 1, 29), "[ Press any key to continue ]");
    EXPECT_EQ(attributes(1, 1, 31), repeat_attribute(0x0F, 31));
    EXPECT_EQ(attributes(4, 1, 29), repeat_attribute(0x0F, 29));
    EXPECT_EQ(text(1, 32, 80), std::string(49, ' '));
    EXPECT_EQ(text(3), std::string(80, ' '));
    EXPECT_EQ(text(25), std::string(80, ' '));
    EXPECT_EQ(console::state().cursor_shape, console::kCursorHidden);
}

TEST_F(ExportTest, EmptyDocumentGivesAnEmptyFileAndAllMessages) {
    load_document({});
    machine.type("x");
    EXPECT_EQ(viewer::export_document(), 'x');
    ASSERT_TRUE(fs::exists("ASCII.DOX"));
    EXPECT_EQ(fs::file_size("ASCII.DOX"), 0u);
    EXPECT_EQ(text(1, 1, 31), "Creating ASCII DoX... All Done!");
    EXPECT_EQ(text(2, 1, 39), "ASCII.DOX Created in current directory.");
    EXPECT_EQ(text(4, 1, 29), "[ Press any key to continue ]");
}

TEST_F(ExportTest, ExistingFileIsReplacedAndKeepsItsPermissions) {
    write_file("ASCII.DOX", std::string(1000, 'o') + "\r\n");
    fs::permissions("ASCII.DOX",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    load_document(kLines);
    machine.type(" ");
    viewer::export_document();
    EXPECT_EQ(read_file("ASCII.DOX"), dos_text(kLines));
    EXPECT_EQ(fs::status("ASCII.DOX").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(directory_entries(), std::set<std::string>{"ASCII.DOX"});
}

TEST_F(ExportTest, LinkIsFollowedToTheFileItNames) {
    fs::create_directory("kept");
    write_file("kept/walkthrough.txt", "old\r\n");
    fs::create_symlink("kept/walkthrough.txt", "ASCII.DOX");
    load_document(kLines);
    machine.type(" ");
    viewer::export_document();
    EXPECT_TRUE(fs::is_symlink("ASCII.DOX"));
    EXPECT_EQ(read_file("kept/walkthrough.txt"), dos_text(kLines));
    EXPECT_EQ(directory_entries("kept"), std::set<std::string>{"walkthrough.txt"});
}

TEST_F(ExportTest, ExtendedKeyLeavesItsScanCodePending) {
    load_document(kLines);
    machine.type_extended(72);
    EXPECT_EQ(viewer::export_document(), 0);
    EXPECT_EQ(machine.keys, std::deque<std::uint8_t>{72});
}

TEST_F(ExportTest, FileThatCannotBeOpenedEndsTheProgram) {
    const std::string old_text = "old\r\n";
    struct Case {
        const char* name;
        std::function<void()> make;      // in the test's directory
        std::function<void()> in_child;  // before the export, in the child
        const char* directory;           // where the export runs
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"read-only file",
         [&] {
             write_file("ASCII.DOX", old_text);
             fs::permissions("ASCII.DOX", fs::perms::owner_read | fs::perms::group_read);
         },
         [] {}, "."},
        {"directory of that name", [] { fs::create_directory("ASCII.DOX"); }, [] {}, "."},
        {"directory that takes no new file",
         [] {
             fs::create_directory("locked");
             fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
         },
         [root] {
             // Root may create files anywhere: be somebody else.
             if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                 ::_exit(3);
             }
         },
         "locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = directory_ / c.name;
        fs::create_directory(place);
        fs::current_path(place);
        c.make();
        const std::set<std::string> before = directory_entries(c.directory);
        load_document(kLines);
        machine.stdout_bytes.clear();
        machine.type("k");
        const Ending ending = run_to_end_in_child([&] {
            c.in_child();
            fs::current_path(c.directory);
        });
        EXPECT_EQ(ending.status, 255);
        EXPECT_EQ(ending.stdout_text, "ERROR: VEK-DOX.DAT not found!");
        EXPECT_EQ(ending.cursor_shape, console::kCursorNormal);
        EXPECT_TRUE(ending.screen_blank);
        EXPECT_EQ(directory_entries(c.directory), before);
        if (fs::is_regular_file(fs::path(c.directory) / "ASCII.DOX")) {
            EXPECT_EQ(read_file(fs::path(c.directory) / "ASCII.DOX"), old_text);
        }
        fs::current_path(directory_);
    }
}

TEST_F(ExportTest, FailedWriteKeepsThePreviousFile) {
    const std::string old_text = "the previous export\r\n";
    struct Case {
        std::size_t bytes_taken;
        int failure;
        const char* message;
    };
    const Case cases[] = {
        {0, ENOSPC, "ERROR: cannot write ASCII.DOX: No space left on device"},
        {7, ENOSPC, "ERROR: cannot write ASCII.DOX: No space left on device"},
        {20, EIO, "ERROR: cannot write ASCII.DOX: Input/output error"},
        {7, EDQUOT, "ERROR: cannot write ASCII.DOX: Disk quota exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fails after " + std::to_string(c.bytes_taken) + " bytes, errno " +
                     std::to_string(c.failure));
        write_file("ASCII.DOX", old_text);
        load_document(kLines);
        machine.stdout_bytes.clear();
        machine.type("k");
        g_bytes_left = c.bytes_taken;
        g_failure = c.failure;
        viewer::g_export_write = failing_write;
        const Ending ending = run_to_end();
        EXPECT_EQ(ending.status, 255);
        EXPECT_EQ(ending.stdout_text, c.message);
        EXPECT_EQ(ending.cursor_shape, console::kCursorNormal);
        EXPECT_TRUE(ending.screen_blank) << "All Done! or another message is still shown";
        EXPECT_EQ(read_file("ASCII.DOX"), old_text);
        EXPECT_EQ(directory_entries(), std::set<std::string>{"ASCII.DOX"});
        EXPECT_EQ(machine.keys.size(), 1u) << "a key was read after the failure";
        machine.keys.clear();
    }

    // The same with no previous file: nothing is left behind.
    fs::remove("ASCII.DOX");
    g_bytes_left = 3;
    g_failure = ENOSPC;
    load_document(kLines);
    machine.stdout_bytes.clear();
    EXPECT_EQ(run_to_end().status, 255);
    EXPECT_TRUE(directory_entries().empty());
}

TEST_F(ExportTest, FileSizeLimitIsAFailedWriteNotASignal) {
    const std::string old_text = "old\r\n";
    write_file("ASCII.DOX", old_text);
    load_document(kLines);
    machine.type("k");
    const Ending ending = run_to_end_in_child([] {
        const rlimit limit{10, 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(ending.status, 255);
    EXPECT_EQ(ending.stdout_text, "ERROR: cannot write ASCII.DOX: File too large");
    EXPECT_TRUE(ending.screen_blank);
    EXPECT_EQ(read_file("ASCII.DOX"), old_text);
    EXPECT_EQ(directory_entries(), std::set<std::string>{"ASCII.DOX"});
}

}  // namespace
