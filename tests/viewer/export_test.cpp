#include "viewer/export.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#ifdef DOXVIEW_HAVE_SECCOMP
#include <seccomp.h>
#endif

#include <cerrno>
#include <csignal>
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

// How a run of the export ended: it returned (with the key it read), or the
// program ended with a status.
struct Ending {
    bool returned = false;
    int status = -1;
    std::string stdout_text;
    std::string stderr_text;
    std::string first_row;  // row 1 of the screen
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

// A new ASCII.DOX holding `bytes`, with a second hard link (kept.txt), so
// that the export writes it in place.
void write_linked_file(const std::string& bytes) {
    fs::remove("ASCII.DOX");
    fs::remove("kept.txt");
    write_file("ASCII.DOX", bytes);
    fs::create_hard_link("ASCII.DOX", "kept.txt");
}

// 400 lines of 70 characters: about 28 KB, several blocks of any file
// system, as a stock block can hold.
std::vector<std::string> long_lines() {
    constexpr int kCount = 400;
    std::vector<std::string> lines;
    lines.reserve(kCount);
    for (int line = 0; line < kCount; ++line) {
        lines.push_back(std::string(60, static_cast<char>('a' + line % 26)) + " line " +
                        std::to_string(1000 + line));
    }
    return lines;
}

// Makes every fallocate call of this process fail with EOPNOTSUPP, as on a
// file system that cannot reserve space (ext3, many network file systems),
// where posix_fallocate reserves it by reading and writing the file itself.
// False where the filter cannot be set.
bool take_fallocate_away() {
#ifdef DOXVIEW_HAVE_SECCOMP
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    const bool set =
        filter != nullptr &&
        seccomp_rule_add(filter, SCMP_ACT_ERRNO(EOPNOTSUPP), SCMP_SYS(fallocate), 0) == 0 &&
        seccomp_load(filter) == 0;
    seccomp_release(filter);
    return set;
#else
    return false;
#endif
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
        viewer::g_export_allocate = ::posix_fallocate;
    }

    void TearDown() override {
        viewer::g_export_write = ::write;
        viewer::g_export_allocate = ::posix_fallocate;
        ::umask(previous_umask_);
        fs::current_path(previous_directory_);
        for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
        fs::remove_all(directory_);
        ConsoleTest::TearDown();
    }

    // Runs the export; a key must be queued for it to return.
    Ending run_export() {
        Ending ending;
        try {
            viewer::export_document(document);
            ending.returned = true;
        } catch (const console::ProcessEnded& ended) {
            ending.status = ended.status;
        }
        ending.stdout_text = machine.stdout_bytes;
        ending.stderr_text = machine.stderr_bytes;
        ending.first_row = text(1);
        ending.cursor_shape = console::state().cursor_shape;
        ending.screen_blank = screen_blank();
        return ending;
    }

    // Runs the export expecting the program to end.
    Ending run_to_end() {
        Ending ending = run_export();
        EXPECT_FALSE(ending.returned) << "the export returned";
        return ending;
    }

    // The export in a child process that first runs `prepare` (lowering a
    // limit, dropping privileges), so that nothing leaks into this one. The
    // child's wait status goes to `wait_status`; a child that died before
    // its report gives an Ending with status -1.
    Ending run_export_in_child(const std::function<void()>& prepare, int* wait_status = nullptr) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) {
            ADD_FAILURE() << "pipe";
            return {};
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_ends[0]);
            prepare();
            const Ending ending = run_export();
            std::string report;
            for (const std::string& field :
                 {std::string(ending.returned ? "1" : "0"), std::to_string(ending.status),
                  std::to_string(ending.cursor_shape), std::string(ending.screen_blank ? "1" : "0"),
                  ending.first_row, ending.stdout_text, ending.stderr_text}) {
                report += field;
                report += '\0';
            }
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
        int status = 0;
        ::waitpid(child, &status, 0);
        if (wait_status != nullptr) {
            *wait_status = status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the child did not finish its report";
        }
        std::vector<std::string> fields;
        for (std::size_t start = 0, end; (end = report.find('\0', start)) != std::string::npos;
             start = end + 1) {
            fields.push_back(report.substr(start, end - start));
        }
        Ending ending;
        if (fields.size() != 7) {
            return ending;
        }
        ending.returned = fields[0] == "1";
        ending.status = std::stoi(fields[1]);
        ending.cursor_shape = std::stoi(fields[2]);
        ending.screen_blank = fields[3] == "1";
        ending.first_row = fields[4];
        ending.stdout_text = fields[5];
        ending.stderr_text = fields[6];
        return ending;
    }

    // The export in a child that `signal_number` ends once the first bytes
    // are in the file: at its default action, or through a handler of the
    // program's own that removes the temporary files and ends it (as the
    // terminal face does). The child's wait status.
    int export_ended_by_signal(int signal_number, bool own_handler) {
        static int s_signal = 0;
        s_signal = signal_number;
        int wait_status = 0;
        run_export_in_child(
            [&] {
                if (own_handler) {
                    struct sigaction action {};
                    action.sa_handler = [](int caught) {
                        files::remove_temporary_files();
                        ::signal(caught, SIG_DFL);
                        ::raise(caught);
                    };
                    ::sigaction(signal_number, &action, nullptr);
                }
                viewer::g_export_write = [](int descriptor, const void* bytes, std::size_t count) {
                    const ssize_t written = ::write(descriptor, bytes, count < 5 ? count : 5);
                    ::raise(s_signal);
                    return written;
                };
            },
            &wait_status);
        return wait_status;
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
    EXPECT_EQ(viewer::export_document(document), 'q');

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
    EXPECT_EQ(text(3), std::string(console::kColumns, ' '));
    EXPECT_EQ(text(25), std::string(console::kColumns, ' '));
    EXPECT_EQ(console::state().cursor_shape, console::kCursorHidden);
}

// Documents past every 16-bit line limit, as line tables: the file holds
// every line, the last one included.
TEST_F(ExportTest, LongDocumentsExportEveryLine) {
    for (const int count : {32767, 32768, 65536, 1000000}) {
        SCOPED_TRACE(testing::Message() << count << " lines");
        const std::vector<std::string> lines = testing_support::counted_lines(count);
        load_line_table(lines);
        machine.type("q");
        EXPECT_EQ(viewer::export_document(document), 'q');
        EXPECT_TRUE(read_file("ASCII.DOX") == dos_text(lines)) << "the file differs";
        EXPECT_EQ(text(1, 1, 31), "Creating ASCII DoX... All Done!");
    }
}

TEST_F(ExportTest, EmptyDocumentGivesAnEmptyFileAndAllMessages) {
    load_document({});
    machine.type("x");
    EXPECT_EQ(viewer::export_document(document), 'x');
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
    viewer::export_document(document);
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
    viewer::export_document(document);
    EXPECT_TRUE(fs::is_symlink("ASCII.DOX"));
    EXPECT_EQ(read_file("kept/walkthrough.txt"), dos_text(kLines));
    EXPECT_EQ(directory_entries("kept"), std::set<std::string>{"walkthrough.txt"});
}

// In a sticky folder anyone may write to, a link that somebody else put
// there may point at a file of the user's: it is followed only when it is
// the user's own or the folder owner's, as the kernel follows one, else
// the export ends through its failure and the file it points at is left
// as it was. Elsewhere a link is followed whoever made it.
TEST_F(ExportTest, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user is made with lchown, as root";
    }
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        fs::perms folder_permissions;
        uid_t folder_owner;
        uid_t link_owner;
        bool followed;
    };
    const fs::perms shared = fs::perms::all | fs::perms::sticky_bit;
    const Case cases[] = {
        {"another user's link in a sticky world-writable folder", shared, 0, kOther, false},
        {"the user's own link there", shared, 0, 0, true},
        {"the folder owner's link there", shared, kOther, kOther, true},
        {"another user's link in a folder that is not sticky", fs::perms::all, 0, kOther, true},
        {"another user's link in a sticky folder only its owner writes",
         fs::perms::owner_all | fs::perms::sticky_bit, 0, kOther, true},
    };
    const std::string old_text = "the victim's own file\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = directory_ / c.name;
        const fs::path target = directory_ / (std::string(c.name) + ".target");
        fs::create_directory(place);
        write_file(target, old_text);
        fs::create_symlink(target, place / "ASCII.DOX");
        ASSERT_EQ(::lchown((place / "ASCII.DOX").c_str(), c.link_owner, c.link_owner), 0);
        ASSERT_EQ(::chown(place.c_str(), c.folder_owner, c.folder_owner), 0);
        fs::permissions(place, c.folder_permissions);
        load_document(kLines);
        machine.stdout_bytes.clear();
        machine.type("k");
        const Ending ending = run_export_in_child([&] { fs::current_path(place); });
        EXPECT_TRUE(fs::is_symlink(place / "ASCII.DOX"));
        EXPECT_EQ(directory_entries(place), std::set<std::string>{"ASCII.DOX"});
        if (c.followed) {
            EXPECT_TRUE(ending.returned);
            EXPECT_EQ(read_file(target), dos_text(kLines));
            continue;
        }
        EXPECT_FALSE(ending.returned);
        EXPECT_EQ(ending.status, 255);
        EXPECT_EQ(ending.stdout_text, "ERROR: VEK-DOX.DAT not found!");
        EXPECT_EQ(ending.stderr_text,
                  "doxview: cannot write ASCII.DOX in " + fs::canonical(place).string() +
                      ": it links to " + target.string() +
                      " and belongs to another user in a sticky folder anyone may write to; "
                      "such a link is not followed\n");
        EXPECT_EQ(read_file(target), old_text);
    }
}

// On a file system mounted read-only the reason is the system's own, for
// a file there and for none, never a guess at the permissions.
TEST_F(ExportTest, AReadOnlyFileSystemIsTheReasonGiven) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a read-only file system is mounted as root";
    }
    struct Case {
        const char* name;
        bool file_there;
        const char* what;
    };
    const Case cases[] = {
        {"an old ASCII.DOX there", true, "cannot write"},
        {"no file there", false, "cannot create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = directory_ / c.name;
        fs::create_directory(place);
        load_document(kLines);
        machine.stdout_bytes.clear();
        machine.type("k");
        int wait_status = 0;
        const Ending ending = run_export_in_child(
            [&] {
                // A tmpfs of this process's own, seen by nobody else.
                if (::unshare(CLONE_NEWNS) != 0 ||
                    ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("none", place.c_str(), "tmpfs", 0, "size=64k") != 0) {
                    ::_exit(77);
                }
                if (c.file_there) {
                    std::ofstream(place / "ASCII.DOX") << "old\r\n";
                }
                if (::mount("none", place.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                    ::_exit(77);
                }
                fs::current_path(place);
            },
            &wait_status);
        if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 77) {
            GTEST_SKIP() << "no file system can be mounted here";
        }
        EXPECT_EQ(ending.status, 255);
        EXPECT_EQ(ending.stdout_text, "ERROR: VEK-DOX.DAT not found!");
        EXPECT_EQ(ending.stderr_text, std::string("doxview: ") + c.what + " ASCII.DOX in " +
                                          place.string() + ": Read-only file system\n");
    }
}

TEST_F(ExportTest, ExtendedKeyLeavesItsScanCodePending) {
    load_document(kLines);
    machine.type_extended(72);
    EXPECT_EQ(viewer::export_document(document), 0);
    EXPECT_EQ(machine.keys, std::deque<std::uint8_t>{72});
}

TEST_F(ExportTest, FileThatCannotBeOpenedEndsTheProgram) {
    const std::string old_text = "old\r\n";
    struct Case {
        const char* name;
        std::function<void()> make;      // in the test's directory
        std::function<void()> in_child;  // before the export, in the child
        const char* directory;           // where the export runs
        const char* cause;               // on standard error, after "ASCII.DOX in DIRECTORY: "
        bool created;                    // "cannot create" rather than "cannot write"
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"read-only file",
         [&] {
             write_file("ASCII.DOX", old_text);
             fs::permissions("ASCII.DOX", fs::perms::owner_read | fs::perms::group_read);
         },
         [] {}, ".", "Permission denied", false},
        {"directory of that name", [] { fs::create_directory("ASCII.DOX"); }, [] {}, ".",
         "Is a directory", false},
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
         "locked", "Permission denied", true},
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
        const Ending ending = run_export_in_child([&] {
            c.in_child();
            fs::current_path(c.directory);
        });
        EXPECT_EQ(ending.status, 255);
        EXPECT_EQ(ending.stdout_text, "ERROR: VEK-DOX.DAT not found!");
        EXPECT_EQ(ending.stderr_text,
                  std::string("doxview: ") + (c.created ? "cannot create" : "cannot write") +
                      " ASCII.DOX in " + fs::canonical(place / c.directory).string() + ": " +
                      c.cause + "\n");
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
    const Ending ending = run_export_in_child([] {
        const rlimit limit{10, 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(ending.status, 255);
    EXPECT_EQ(ending.stdout_text, "ERROR: cannot write ASCII.DOX: File too large");
    EXPECT_TRUE(ending.screen_blank);
    EXPECT_EQ(read_file("ASCII.DOX"), old_text);
    EXPECT_EQ(directory_entries(), std::set<std::string>{"ASCII.DOX"});
}

// Somebody other than root, so that directory permissions hold.
void become_nobody() {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        ::_exit(3);
    }
}

// Where no temporary file can be made or renamed, and where a rename would
// break hard links, the existing file is written in place: same inode, its
// links and mode kept, the new content exactly (a longer old content cut
// off), nothing else left in the directory.
TEST_F(ExportTest, FileIsWrittenInPlaceWhereReplacingItCannotWork) {
    const std::string old_text = std::string(3000, 'o') + "\r\n";
    struct Case {
        const char* name;
        fs::perms directory_permissions;
        bool as_nobody;  // as root: another user, whom the directory stops
        bool hard_link;
        bool needs_root;  // the file must belong to somebody else
    };
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;
    const Case cases[] = {
        {"read-only directory holding a writable file", read_only, true, false, false},
        {"sticky directory holding another user's writable file",
         fs::perms::all | fs::perms::sticky_bit, true, false, true},
        {"file with a second hard link", fs::perms::owner_all | read_only, false, true, false},
    };
    const bool root = ::geteuid() == 0;
    bool left_out = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            left_out = true;
            continue;
        }
        const fs::path place = directory_ / c.name;
        fs::create_directory(place);
        write_file(place / "ASCII.DOX", old_text);
        fs::permissions(place / "ASCII.DOX", fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::group_write |
                                                 fs::perms::others_read | fs::perms::others_write);
        if (c.hard_link) {
            fs::create_hard_link(place / "ASCII.DOX", place / "kept.txt");
        }
        fs::permissions(place, c.directory_permissions);
        struct stat before {};
        ASSERT_EQ(::stat((place / "ASCII.DOX").c_str(), &before), 0);
        const std::set<std::string> entries = directory_entries(place);

        load_document(kLines);
        machine.stdout_bytes.clear();
        machine.type("k");
        const Ending ending = run_export_in_child([&] {
            if (c.as_nobody) {
                become_nobody();
            }
            fs::current_path(place);
        });
        EXPECT_TRUE(ending.returned);
        EXPECT_EQ(ending.first_row.substr(0, 31), "Creating ASCII DoX... All Done!");
        EXPECT_EQ(ending.stdout_text, "");
        EXPECT_EQ(read_file(place / "ASCII.DOX"), dos_text(kLines));
        struct stat after {};
        ASSERT_EQ(::stat((place / "ASCII.DOX").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (c.hard_link) {
            EXPECT_EQ(read_file(place / "kept.txt"), dos_text(kLines));
        }
        EXPECT_EQ(directory_entries(place), entries);
    }
    if (left_out) {
        GTEST_SKIP() << "the sticky directory case needs root, to give the file to another user";
    }
}

// In place, the new size is reserved first: a full disk then ends the
// export through its error path before a byte of the old file changes.
TEST_F(ExportTest, FullDiskInPlaceLeavesTheOldFileAsItWas) {
    const std::string old_text = "the previous export\r\n";
    write_file("ASCII.DOX", old_text);
    fs::create_hard_link("ASCII.DOX", "kept.txt");
    load_document(kLines);
    machine.type("k");
    viewer::g_export_allocate = [](int, off_t, off_t) { return ENOSPC; };
    const Ending ending = run_to_end();
    EXPECT_EQ(ending.status, 255);
    EXPECT_EQ(ending.stdout_text, "ERROR: cannot write ASCII.DOX: No space left on device");
    EXPECT_TRUE(ending.screen_blank) << "All Done! or another message is still shown";
    EXPECT_EQ(read_file("ASCII.DOX"), old_text);
    EXPECT_EQ(fs::hard_link_count("ASCII.DOX"), 2u);
    EXPECT_EQ(directory_entries(), (std::set<std::string>{"ASCII.DOX", "kept.txt"}));
}

// A signal that ends the program while the temporary file is written removes
// it, and ASCII.DOX keeps its old content. Either the writer's own handler
// does it (nobody else handles the signal, as in the tools), or a handler the
// program installed calls remove_temporary_files (as the terminal face does).
TEST_F(ExportTest, SignalDuringTheExportRemovesTheTemporaryFile) {
    struct Case {
        const char* name;
        int signal_number;
        bool own_handler;
    };
    const Case cases[] = {
        {"SIGTERM, the writer's handler", SIGTERM, false},
        {"SIGHUP, the writer's handler", SIGHUP, false},
        {"SIGTERM, the program's handler", SIGTERM, true},
        {"SIGINT, the program's handler", SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string old_text = "old\r\n";
        write_file("ASCII.DOX", old_text);
        load_document(kLines);
        const int wait_status = export_ended_by_signal(c.signal_number, c.own_handler);
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == c.signal_number)
            << "wait status " << wait_status;
        EXPECT_EQ(read_file("ASCII.DOX"), old_text);
        EXPECT_EQ(directory_entries(), std::set<std::string>{"ASCII.DOX"});
    }

    // Once the file is in place, the signals are left as they were.
    load_document(kLines);
    machine.type("k");
    viewer::export_document(document);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction current {};
        ::sigaction(signal_number, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL) << "signal " << signal_number;
    }
}

}  // namespace

namespace {

// Compares a file of some kilobytes without printing it all: its length,
// and where it first differs.
void expect_content(const fs::path& path, const std::string& expected) {
    const std::string actual = read_file(path);
    std::size_t first = 0;
    while (first < actual.size() && first < expected.size() && actual[first] == expected[first]) {
        ++first;
    }
    EXPECT_TRUE(actual == expected)
        << path << ": " << actual.size() << " bytes, " << expected.size()
        << " expected, first difference at byte " << first;
}

// A file with a second hard link is written in place; where fallocate is not
// supported, the space is reserved by posix_fallocate writing into the file,
// which also reads it. That succeeds, and when it fails (here a file size
// limit, past the old length) the file is cut back to its old length with
// its old content.
TEST_F(ExportTest, InPlaceWithoutFallocateReservesTheSpaceAnotherWay) {
    const std::string old_text = std::string(10000, 'o') + "\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        rlim_t size_limit;  // RLIM_INFINITY: none
        bool succeeds;
    };
    const Case cases[] = {
        {"a shorter text", kLines, RLIM_INFINITY, true},
        {"a longer text", long_lines(), RLIM_INFINITY, true},
        {"a longer text past the file size limit", long_lines(), 20000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_linked_file(old_text);
        load_document(c.lines);
        machine.stdout_bytes.clear();
        machine.type("k");
        bool filtered = true;
        int wait_status = 0;
        const Ending ending = run_export_in_child(
            [&] {
                if (!take_fallocate_away()) {
                    ::_exit(77);
                }
                const rlimit limit{c.size_limit, c.size_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            },
            &wait_status);
        filtered = !(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 77);
        if (!filtered) {
            GTEST_SKIP() << "fallocate cannot be taken away here (no libseccomp)";
        }
        ASSERT_TRUE(WIFEXITED(wait_status)) << "wait status " << wait_status;
        if (c.succeeds) {
            EXPECT_TRUE(ending.returned) << ending.stdout_text;
            expect_content("ASCII.DOX", dos_text(c.lines));
        } else {
            EXPECT_EQ(ending.status, 255);
            EXPECT_EQ(ending.stdout_text, "ERROR: cannot write ASCII.DOX: File too large");
            expect_content("ASCII.DOX", old_text);
        }
        EXPECT_EQ(fs::hard_link_count("ASCII.DOX"), 2u);
        EXPECT_EQ(directory_entries(), (std::set<std::string>{"ASCII.DOX", "kept.txt"}));
    }
}

// The same on a real file system without fallocate: a small ext3 image,
// mounted through a loop device, which only root can do. The second export
// over a hard-linked file is written in place; with the disk full, the old
// file stays as it was.
TEST_F(ExportTest, InPlaceOnExt3KeepsTheOldFileWhenTheDiskIsFull) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a file system image needs root";
    }
    const fs::path image = directory_ / "ext3.img";
    const fs::path mount_point = directory_ / "ext3";
    fs::create_directory(mount_point);
    { std::ofstream out(image, std::ios::binary); }
    fs::resize_file(image, 4 << 20);
    const std::string make = "mkfs.ext3 -q -F -m 0 " + image.string() + " >/dev/null 2>&1";
    const std::string mount =
        "mount -o loop " + image.string() + " " + mount_point.string() + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 || std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "no mkfs.ext3 or no loop device to mount an image with";
    }
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount_point};
    const auto export_there = [&](const std::vector<std::string>& lines) {
        load_document(lines);
        machine.stdout_bytes.clear();
        machine.type("k");
        return run_export_in_child([&] { fs::current_path(mount_point); });
    };
    const fs::path file = mount_point / "ASCII.DOX";

    EXPECT_TRUE(export_there(kLines).returned);
    fs::create_hard_link(file, mount_point / "kept.txt");
    Ending ending = export_there(long_lines());
    EXPECT_TRUE(ending.returned) << ending.stdout_text;
    expect_content(file, dos_text(long_lines()));

    // A short file again, and then every free block taken.
    const std::string old_text = std::string(5000, 'o') + "\r\n";
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << old_text; }
    const int filler = ::open((mount_point / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, "f", 1) > 0) {
    }
    ::close(filler);
    ending = export_there(long_lines());
    EXPECT_EQ(ending.status, 255);
    EXPECT_EQ(ending.stdout_text, "ERROR: cannot write ASCII.DOX: No space left on device");
    expect_content(file, old_text);
    EXPECT_EQ(fs::hard_link_count(file), 2u);
}

// A signal that ends the program while the file is being written in place
// waits until it is whole (the new content, cut to its length, synced): it
// never leaves the new text followed by the tail of the old one. The
// program dies of the signal afterwards, as it would have.
TEST_F(ExportTest, SignalDuringTheWriteInPlaceActsOnceTheFileIsWhole) {
    struct Case {
        const char* name;
        int signal_number;
        bool own_handler;  // as the terminal face: a handler that ends the program
    };
    const Case cases[] = {
        {"SIGHUP, at its default", SIGHUP, false},
        {"SIGTERM, at its default", SIGTERM, false},
        {"SIGINT, the program's handler", SIGINT, true},
    };
    const std::string old_text = std::string(3000, 'o') + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_linked_file(old_text);
        load_document(kLines);
        const int wait_status = export_ended_by_signal(c.signal_number, c.own_handler);
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == c.signal_number)
            << "wait status " << wait_status;
        expect_content("ASCII.DOX", dos_text(kLines));
        EXPECT_EQ(directory_entries(), (std::set<std::string>{"ASCII.DOX", "kept.txt"}));
    }
}

// The file's whole size (the line lengths plus 2 per line) is reserved
// before its first byte is written, for a new file as for one written in
// place, and the bytes then go out in pieces, never as one copy of the
// whole file.
TEST_F(ExportTest, SizeIsReservedFirstAndTheLinesGoOutInPieces) {
    static std::vector<off_t> s_reserved;
    static std::size_t s_written = 0;
    static std::size_t s_written_when_reserved = 0;
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "a new file");
        fs::remove("ASCII.DOX");
        fs::remove("kept.txt");
        if (in_place) {
            write_linked_file("old\r\n");
        }
        s_reserved.clear();
        s_written = 0;
        viewer::g_export_allocate = [](int descriptor, off_t offset, off_t length) {
            s_reserved.push_back(length);
            s_written_when_reserved = s_written;
            return ::posix_fallocate(descriptor, offset, length);
        };
        viewer::g_export_write = [](int descriptor, const void* bytes, std::size_t count) {
            s_written += count;
            return ::write(descriptor, bytes, count);
        };
        const std::vector<std::string> lines = long_lines();
        load_document(lines);
        machine.type("k");
        viewer::export_document(document);
        const std::string expected = dos_text(lines);
        expect_content("ASCII.DOX", expected);
        EXPECT_EQ(s_reserved, std::vector<off_t>{static_cast<off_t>(expected.size())});
        EXPECT_EQ(s_written_when_reserved, 0u);
        EXPECT_EQ(s_written, expected.size());
    }
}

}  // namespace
