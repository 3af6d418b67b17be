/*
 * Tests the host printer port in two stages: its status and text helpers are called directly, and
 * then whole printing runs go through a real cupsd that the tests start themselves.
 * PrivateCupsServer prepares a temporary directory, forks the daemon in it and points the client
 * environment at its socket, while CupsPrinterTest adds a queue whose backend saves what it
 * receives in a file. HostPrinterConsole passes the viewer's printer calls on to the port and
 * keeps a record of them. A run needs this order: server, queue, document, print, then finishing
 * the printer before the server stops.
 */
#include "console/cups/printer.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/virtual/virtual_console.h"
#include "tests/support/fixture.h"
#include "viewer/printing.h"

namespace {

namespace fs = std::filesystem;
using console::kPrinterIoError;
using console::kPrinterNotBusy;
using console::kPrinterOutOfPaper;
using console::kPrinterSelected;
using console::kPrinterTimeOut;

constexpr std::uint8_t kReady = kPrinterSelected | kPrinterNotBusy;

TEST(PrinterStatus, QueueStateGivesTheStatusByte) {
    struct Case {
        const char* state;
        const char* accepting;
        const char* reasons;
        std::uint8_t status;
    };
    // In the row that combines several faults, state 5, the refusal of jobs and the word paused
    // share the I/O error bit, media-empty-error adds the paper bit and offline-report the
    // time-out bit. Missing attributes, given as three nulls, still count as ready.
    const Case cases[] = {
        {"3", "true", "none", kReady},
        {"4", "true", "none", kReady},  // busy with another job: ours waits its turn
        {nullptr, nullptr, nullptr, kReady},
        {"5", "true", "paused", kPrinterIoError},
        {"5", "true", "none", kPrinterIoError},
        {"3", "true", "paused", kPrinterIoError},
        {"3", "false", "none", kPrinterIoError},
        {"3", "true", "media-empty-error", kPrinterOutOfPaper},
        {"3", "true", "media-empty", kPrinterOutOfPaper},
        {"3", "true", "media-needed-error", kPrinterOutOfPaper},
        {"3", "true", "toner-low-warning,media-needed", kPrinterOutOfPaper},
        // A warning or a report does not stop the printer.
        {"3", "true", "media-empty-warning", kReady},
        {"3", "true", "media-low-report,toner-low-warning", kReady},
        {"3", "true", "offline-report", kPrinterTimeOut},
        {"5", "false", "paused,media-empty-error,offline-report",
         kPrinterIoError | kPrinterOutOfPaper | kPrinterTimeOut},
        // Near misses of the keywords that count.
        {"3", "true", "media-emptyish,paused-later,xoffline", kReady},
    };
    // One case passes null pointers, and a std::string must not be built from one.
    auto show = [](const char* value) { return value != nullptr ? std::string(value) : "(none)"; };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + show(c.state) + ", accepting " + show(c.accepting) + ", reasons " +
                     show(c.reasons));
        EXPECT_EQ(console::printer_status_from_state(c.state, c.accepting, c.reasons), c.status);
    }
}

TEST(PrinterStatus, OnlyTheDriverlessQueueIsRaw) {
    EXPECT_TRUE(console::is_raw_queue("Local Raw Printer"));
    EXPECT_FALSE(console::is_raw_queue("Generic PostScript Printer"));
    EXPECT_FALSE(console::is_raw_queue("IPP Everywhere"));
    EXPECT_FALSE(console::is_raw_queue(nullptr));
}

TEST(PrinterText, CodePage437BecomesUtf8LinesAndPages) {
    const std::string stream = "\r\xDA\xC4\xBF caf\x82\n\r\n\r\xB3\tx\n\r\x0C";
    const std::string text = console::printer_text_from_cp437(
        reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
    EXPECT_EQ(text, "\u250C\u2500\u2510 caf\u00E9\n\n\u2502\tx\n\f");
}

TEST(PrinterWithoutCups, AnswersNotReady) {
    if (console::host_printer_uses_cups()) {
        GTEST_SKIP() << "built with CUPS";
    }
    EXPECT_EQ(console::host_printer_bios(console::kPrinterReadStatus), kPrinterTimeOut);
    // Other bits may accompany the error, so just this one is masked out and tested.
    EXPECT_NE(console::host_printer_bios(console::kPrinterInitialise) & kPrinterIoError, 0);
    const std::uint8_t byte = 'x';
    console::host_printer_write(&byte, 1);  // goes nowhere, and does not fail
    console::host_printer_finish();
}

// A fixture document: box drawing, an empty line, a full-width line, and
// enough ordinary lines for the job to take many writes.
std::vector<std::string> fixture_lines() {
    // These are raw code page 437 bytes. A hex escape swallows as many hex digits as follow it, so
    // the next character must not be a digit or a letter from a to f; the s in the third line ends
    // its escape.
    std::vector<std::string> lines = {
        "\xDA\xC4\xC4\xBF Chapter 1",
        "",
        "\xB3 Where is the lantern? Under the \x94stbridge.",
        std::string(80, '='),
        "\xC0\xC4\xC4\xD9",
    };
    // The run of dots grows from 0 to 49 and starts over, so line lengths differ. The longest,
    // such as Hint 299, has 26 + 49 + 5 = 80 characters, the same width as the row of equal signs.
    for (int i = 0; i < 300; ++i) {
        lines.push_back("Hint " + std::to_string(i) + ": look behind the " +
                        std::string(static_cast<std::size_t>(i % 50), '.') + " door");
    }
    lines.push_back("");
    return lines;
}

// Builds the byte stream expected from the viewer: a carriage return first, a line feed and a
// carriage return after each line, and a form feed at the end. The single line "again" gives
// \ragain\n\r\f.
std::string printout(const std::vector<std::string>& lines) {
    std::string bytes = "\r";
    for (const std::string& line : lines) {
        bytes += line + "\n\r";
    }
    return bytes + "\f";
}

// A file that cannot be opened reads as an empty string, because the first iterator then already
// equals the end one.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The virtual console with the terminal's printer port: the host printer.
class HostPrinterConsole : public console::VirtualConsole {
  public:
    std::uint8_t printer_bios(int function) override {
        // Recorded before it is passed on, so the call is listed whatever the port answers. The
        // port's own status goes back to the viewer, which therefore reacts to the real queue.
        printer_calls.push_back(function);
        return console::host_printer_bios(function);
    }
    void printer_write(const std::uint8_t* bytes, std::size_t count) override {
        printer_bytes.insert(printer_bytes.end(), bytes, bytes + count);
        console::host_printer_write(bytes, count);
    }
};

// Runs a program found on PATH, with the print server settings of this
// process; its standard output, when asked for, comes back in `output`.
int run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    // The result is the program's exit code, 127 when it could not be executed, or -1 when the
    // pipe could not be made or the program did not exit normally.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return -1;
    }
    // Both processes hold both ends of the pipe after the fork. The parent must close its writing
    // end before reading, or the read loop would wait for an end of file that cannot come.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], 1);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    // The pipe is drained before waitpid, even when nobody asked for the output: a program that
    // fills the pipe would block, and waiting for it first would hang both sides.
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (output != nullptr) {
        *output = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Goes through sh because command is built into the shell. The exit code alone decides, and the
// name goes into the command line as it is, so it must be a plain word.
bool found_on_path(const char* program) {
    std::string output;
    return run({"sh", "-c", std::string("command -v ") + program}, &output) == 0;
}

// A CUPS server of the test's own: configuration, spool and logs in one
// temporary directory, reached only through a unix socket in it. Its one
// queue is the default destination and hands each job to a backend that
// copies the job's bytes into out/printout.
class PrivateCupsServer {
  public:
    ~PrivateCupsServer() { stop(); }

    // Can be called again after stop(), and each call makes a directory of its own. The files and
    // the environment must be complete before the fork, because the child reads the former and
    // inherits the latter. The std::filesystem calls throw on failure, while a failed mkdtemp,
    // fork or wait returns false.
    bool start() {
        // A short path: the socket's must fit in 108 bytes, which a long
        // TMPDIR could exceed.
        std::string pattern = "/tmp/doxview-cups-XXXXXX";
        // mkdtemp writes the final name over the X characters, so the pattern has to be a string
        // that can be changed.
        if (::mkdtemp(pattern.data()) == nullptr) {
            return false;
        }
        // Set only now that the directory exists, because stop() deletes whatever root_ names.
        root_ = pattern;
        // cupsd runs its helpers as another user, who must reach the files.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        for (const char* folder : {"conf", "conf/ppd", "conf/ssl", "spool", "tmp", "cache", "state",
                                   "log", "bin", "bin/backend", "out", "home"}) {
            fs::create_directories(root_ / folder);
        }
        // Open to all users with the sticky bit, as /tmp is: helpers under another user can create
        // files there but not remove those of others.
        for (const char* folder : {"spool", "tmp"}) {
            fs::permissions(root_ / folder, fs::perms::all | fs::perms::sticky_bit);
        }
        // The system's helpers, except the backends: ours is the only one.
        for (const auto& entry : fs::directory_iterator(system_server_bin())) {
            if (entry.path().filename() != "backend") {
                fs::create_directory_symlink(entry.path(), root_ / "bin" / entry.path().filename());
            }
        }
        const fs::path backend = root_ / "bin/backend/capture";
        // The scheme of a device URI names the backend, so capture:/some/path runs this script.
        // CUPS passes the job's file as the sixth argument, or the data on standard input when
        // there is none. Writing to a .part file and renaming it makes the printout appear
        // complete, which wait_for_output() relies on.
        std::ofstream(backend)
            << "#!/bin/sh\n"
               "# Without arguments a backend lists the devices it finds.\n"
               "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; "
               "exit 0; }\n"
               "out=\"${DEVICE_URI#capture:}\"\n"
               "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi >\"$out.part\" "
               "&& mv \"$out.part\" \"$out\"\n";
        // Owned by root and private, cupsd runs it with root's rights.
        fs::permissions(backend, fs::perms::owner_all);

        const std::string r = root_.string();
        std::ofstream(root_ / "conf/cups-files.conf")
            << "ServerRoot " << r << "/conf\nRequestRoot " << r << "/spool\nTempDir " << r
            << "/tmp\nCacheDir " << r << "/cache\nStateDir " << r << "/state\nServerBin " << r
            << "/bin\nDataDir " << system_data_dir().string() << "\nErrorLog " << r
            << "/log/error_log\nAccessLog " << r << "/log/access_log\nPageLog " << r
            << "/log/page_log\nPrintcap " << r << "/printcap\nFileDevice Yes\nSystemGroup root\n";
        // The policy lets operations through without a login, so lpadmin, cupsdisable and
        // cupsreject need no password.
        std::ofstream(root_ / "conf/cupsd.conf")
            << "Listen " << socket_path() << "\n"
            << "Browsing No\nBrowseLocalProtocols none\nDefaultShared No\nWebInterface No\n"
               "LogLevel warn\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
               "  </Limit>\n</Policy>\n";

        // Every client setting that could name another server or queue.
        ::setenv("CUPS_SERVER", socket_path().c_str(), 1);
        ::setenv("CUPS_SERVERROOT", (r + "/conf").c_str(), 1);
        ::setenv("HOME", (r + "/home").c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        // Comes after the new environment, as one process may start several servers, each with a
        // socket path of its own, and the port must turn to the latest.
        console::host_printer_forget_server();

        daemon_ = ::fork();
        // The -f option keeps cupsd in the foreground, so daemon_ is the server's own process,
        // which stop() can signal and wait for.
        if (daemon_ == 0) {
            ::close_range(3, ~0U, 0);  // cupsd would keep inherited descriptors
            const std::string log = r + "/log/cupsd.out";
            std::FILE* out = std::freopen(log.c_str(), "w", stdout);
            if (out != nullptr) {
                ::dup2(1, 2);
            }
            ::execlp("cupsd", "cupsd", "-f", "-c", (r + "/conf/cupsd.conf").c_str(), "-s",
                     (r + "/conf/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // If cupsd cannot be run, the child exits and the wait for the socket runs out after its
        // ten seconds.
        return daemon_ > 0 && wait_until_listening();
    }

    // The process and the directory are dealt with separately, each only if there is one. SIGTERM
    // comes first and SIGKILL after five seconds, and the directory goes last, when the daemon no
    // longer uses it.
    void stop() {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGTERM);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (::waitpid(daemon_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(daemon_, SIGKILL);
                    ::waitpid(daemon_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Keeps a second call from signalling a process id that may by then belong to another
            // program.
            daemon_ = 0;
        }
        if (!root_.empty()) {
            // The error code overload reports a failure instead of throwing it, as this also runs
            // in the destructor.
            std::error_code ignored;
            fs::remove_all(root_, ignored);
            root_.clear();
        }
    }

    // Stops the daemon but keeps its directory (and the stale socket).
    void stop_daemon_only() {
        // stop() leaves the directory alone when root_ is empty, so root_ is hidden for that call
        // and put back; a later stop() still removes the directory.
        const fs::path keep = root_;
        root_.clear();
        stop();
        root_ = keep;
    }

    std::string socket_path() const { return (root_ / "cupsd.sock").string(); }
    fs::path output() const { return root_ / "out/printout"; }
    const fs::path& root() const { return root_; }
    std::string log() const { return read_file(root_ / "log/error_log"); }

    // The job's bytes once the backend has written them; empty after
    // `seconds` without a job.
    std::string wait_for_output(int seconds = 10) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // An existing file counts as finished because of the backend's rename. A test that prints
        // twice must delete the first printout, or this would return it at once.
        while (!fs::exists(output())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return read_file(output());
    }

    // Every job the server knows of, finished or not, one line each.
    std::string jobs() const {
        // lpstat finds the private server through CUPS_SERVER, which start() put into this
        // process's environment.
        std::string listing;
        run({"lpstat", "-W", "all", "-o"}, &listing);
        return listing;
    }

    static bool available() { return found_on_path("cupsd") && found_on_path("lpadmin"); }

  private:
    // Where the system keeps CUPS's helpers and data (asked once: the
    // question is slow to answer).
    static std::string cups_config(const char* option, const char* fallback) {
        std::string path;
        // The fallback serves when cups-config is not installed or prints nothing.
        if (run({"cups-config", option}, &path) != 0 || path.empty()) {
            return fallback;
        }
        return path.substr(0, path.find('\n'));
    }
    static fs::path system_server_bin() {
        static const std::string path = cups_config("--serverbin", "/usr/lib/cups");
        return path;
    }
    static fs::path system_data_dir() {
        static const std::string path = cups_config("--datadir", "/usr/share/cups");
        return path;
    }

    // Tries to connect until it works or ten seconds have passed. A socket file alone would prove
    // nothing, as it can outlive its daemon.
    bool wait_until_listening() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socket_path();
        // The zeroed array must keep a closing null byte, so a path that fills it completely is
        // already too long.
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        path.copy(address.sun_path, path.size());
        while (std::chrono::steady_clock::now() < deadline) {
            // Each try gets a new socket, because POSIX leaves the state of one whose connection
            // failed unspecified.
            const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool connected =
                ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            ::close(probe);
            if (connected) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    fs::path root_;
    pid_t daemon_ = 0;
};

// Gives each test its own server and a recording console. Queues are left to the tests, because
// they need different kinds.
class CupsPrinterTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
        if (!console::host_printer_uses_cups()) {
            GTEST_SKIP() << "built without CUPS";
        }
        const char* path = std::getenv("PATH");
        saved_path_ = path != nullptr ? path : "";
        // The daemon and the administration commands live in the system
        // directories, which a user's PATH may leave out.
        ::setenv("PATH", (saved_path_ + ":/usr/sbin:/sbin").c_str(), 1);
        if (!PrivateCupsServer::available()) {
            GTEST_SKIP() << "cupsd or lpadmin is not installed";
        }
        ConsoleTest::SetUp();
        console::install_backend(&host);
        ASSERT_TRUE(server.start()) << "the private print server did not start";
    }

    void TearDown() override {
        // GoogleTest calls TearDown after a skip too. The printer is finished first, while the
        // server can still receive the end of a job that a test left open.
        console::host_printer_finish();
        server.stop();
        if (!saved_path_.empty()) {
            ::setenv("PATH", saved_path_.c_str(), 1);
        }
        ConsoleTest::TearDown();
    }

    // A raw queue (no driver) that is the server's default destination.
    void add_raw_queue() {
        // The address after -v names the capture backend and the file it writes. An -E placed
        // after -p enables the queue and lets it accept jobs.
        ASSERT_EQ(run({"lpadmin", "-p", "doxq", "-v", "capture:" + server.output().string(), "-E"}),
                  0);
        ASSERT_EQ(run({"lpadmin", "-d", "doxq"}), 0);
    }

    // A queue with a driver (a PPD) that passes documents of one format to
    // the backend as they are; it becomes the default destination.
    void add_driver_queue(const std::string& name, const std::string& format) {
        const fs::path ppd = server.root() / (name + ".ppd");
        // The cupsFilter line gives a source format, the cost 0 and a dash for no filter program,
        // so "text/plain 0 -" lets plain text through unchanged. The stream is a temporary that
        // closes at the end of this statement, so lpadmin reads a complete file.
        std::ofstream(ppd)
            << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
               "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
               "*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n"
               "*Product: \"(Test)\"\n*ModelName: \"Test Printer\"\n"
               "*ShortNickName: \"Test Printer\"\n*NickName: \"Test Printer\"\n"
               "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
               "*ColorDevice: False\n*DefaultColorSpace: Gray\n"
               "*FileSystem: False\n*Throughput: \"1\"\n"
               "*cupsFilter: \""
            << format
            << " 0 -\"\n"
               "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
               "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
               "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n"
               "*ImageableArea A4: \"18 18 577 824\"\n*DefaultPaperDimension: A4\n"
               "*PaperDimension A4: \"595 842\"\n";
        ASSERT_EQ(run({"lpadmin", "-p", name, "-v", "capture:" + server.output().string(), "-P",
                       ppd.string(), "-E"}),
                  0);
        ASSERT_EQ(run({"lpadmin", "-d", name}), 0);
    }

    HostPrinterConsole host;
    PrivateCupsServer server;

  private:
    std::string saved_path_;
};

TEST_F(CupsPrinterTest, FullRunReachesARawQueueByteForByte) {
    add_raw_queue();
    EXPECT_EQ(console::host_printer_bios(console::kPrinterReadStatus), kReady);
    const std::vector<std::string> lines = fixture_lines();
    load_document(lines);
    viewer::print_document();
    EXPECT_EQ(host.printer_calls,
              (std::vector<int>{console::kPrinterReadStatus, console::kPrinterInitialise}));
    EXPECT_TRUE(host.delays.empty()) << "the printer was reported as not ready";
    const std::string printed = server.wait_for_output();
    // The size gives a short first hint. The contents are compared inside EXPECT_TRUE, so a
    // mismatch prints the server's log and not two printouts of over 300 lines.
    EXPECT_EQ(printed.size(), printout(lines).size());
    EXPECT_TRUE(printed == printout(lines)) << "the bytes printed differ\n" << server.log();

    // A second printout is a job of its own.
    fs::remove(server.output());
    load_document({"again"});
    viewer::print_document();
    EXPECT_EQ(server.wait_for_output(), "\ragain\n\r\f");
}

TEST_F(CupsPrinterTest, QueueWithADriverGetsPlainUtf8Text) {
    // A driver that takes plain text as it is, so that what the queue is
    // given reaches the backend unchanged.
    add_driver_queue("textq", "text/plain");
    load_document({"\xDA\xC4\xBF Caf\x82", "", "\xC0\xC4\xD9 done"});
    viewer::print_document();
    EXPECT_EQ(server.wait_for_output(),
              "\u250C\u2500\u2510 Caf\u00E9\n\n\u2514\u2500\u2518 done\n\f")
        << server.log();
}

// The status alone looks ready, and the refusal comes with the initialisation, when the document
// format matters. So the viewer makes both calls, waits once and sends no bytes.
TEST_F(CupsPrinterTest, QueueThatTakesNoTextIsNotReady) {
    add_driver_queue("pdfq", "application/pdf");
    EXPECT_EQ(console::host_printer_bios(console::kPrinterReadStatus), kReady);
    load_document(fixture_lines());
    viewer::print_document();
    EXPECT_EQ(host.printer_calls,
              (std::vector<int>{console::kPrinterReadStatus, console::kPrinterInitialise}));
    EXPECT_TRUE(host.printer_bytes.empty());
    EXPECT_EQ(host.delays, std::vector<int>{1500});
    EXPECT_EQ(server.jobs(), "") << "a job was created";
}

// Here the fault already shows in the status, so the viewer must stop after that one call, wait
// once and leave the server without a job.
TEST_F(CupsPrinterTest, PrinterThatIsNotReadyGetsNothing) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> commands;
        bool stop_server;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"disabled", {{"cupsdisable", "doxq"}}, false, kPrinterIoError},
        {"rejecting jobs", {{"cupsreject", "doxq"}}, false, kPrinterIoError},
        {"out of paper",
         {{"lpadmin", "-p", "doxq", "-o", "printer-state-reasons=media-empty-error"}},
         false,
         kPrinterOutOfPaper},
        {"offline",
         {{"lpadmin", "-p", "doxq", "-o", "printer-state-reasons=offline-report"}},
         false,
         kPrinterTimeOut},
        {"no default queue", {{"lpadmin", "-x", "doxq"}}, false, kPrinterTimeOut},
        {"no server", {}, true, kPrinterTimeOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case uses the server from SetUp. This compares addresses, not text, which
        // works because c refers to an element of the array itself. Later cases get a new
        // directory, so no queue state or printout carries over.
        if (c.name != cases[0].name) {
            server.stop();
            ASSERT_TRUE(server.start());
        }
        add_raw_queue();
        for (const std::vector<std::string>& command : c.commands) {
            ASSERT_EQ(run(command), 0);
        }
        if (c.stop_server) {
            server.stop_daemon_only();
        }
        EXPECT_EQ(console::host_printer_bios(console::kPrinterReadStatus), c.status);
        // The initialisation looks again and starts no job either.
        EXPECT_NE(console::host_printer_bios(console::kPrinterInitialise) & kPrinterIoError, 0);

        // The assignment clears the calls, bytes and delays recorded for the previous case.
        host = HostPrinterConsole();
        console::install_backend(&host);
        load_document(fixture_lines());
        viewer::print_document();
        EXPECT_EQ(host.printer_calls, std::vector<int>{console::kPrinterReadStatus});
        EXPECT_TRUE(host.printer_bytes.empty());
        EXPECT_EQ(host.delays, std::vector<int>{1500});
        // lpstat needs a running server to ask.
        if (!c.stop_server) {
            EXPECT_EQ(server.jobs(), "") << "a job was created";
        }
        EXPECT_FALSE(fs::exists(server.output()));
    }
}

// The server goes away between two writes of an open job, and the port has to carry on through
// 100,000 more bytes. An unhandled SIGPIPE from a write to the closed socket would end the whole
// test program.
TEST_F(CupsPrinterTest, ServerGoneDuringAJobIsSurvived) {
    add_raw_queue();
    ASSERT_EQ(console::host_printer_bios(console::kPrinterInitialise), kReady);
    const std::string start = "\rfirst line\n\r";
    console::host_printer_write(reinterpret_cast<const std::uint8_t*>(start.data()), start.size());
    server.stop_daemon_only();
    const std::string rest(20000, 'x');
    for (int i = 0; i < 5; ++i) {
        console::host_printer_write(reinterpret_cast<const std::uint8_t*>(rest.data()),
                                    rest.size());
    }
    const std::uint8_t form_feed = 12;
    console::host_printer_write(&form_feed, 1);
    // Nothing is open any more, and the port reports the missing server.
    EXPECT_EQ(console::host_printer_bios(console::kPrinterReadStatus), kPrinterTimeOut);
}

// With libcups missing at run time the port answers as a build without it,
// even with a ready printer there: absent. A library that loads but lacks
// the functions counts as missing too.
TEST_F(CupsPrinterTest, MissingLibraryMeansNoPrinter) {
    add_raw_queue();
    // The name is a global that later tests use as well, so it has to be restored.
    const char* const saved = console::g_cups_library_name;
    for (const char* library : {"libdoxview-no-such-cups.so.2", "libc.so.6", ""}) {
        SCOPED_TRACE(std::string("library \"") + library + "\"");
        console::g_cups_library_name = library;
        EXPECT_EQ(console::host_printer_bios(console::kPrinterReadStatus), kPrinterTimeOut);
        EXPECT_EQ(console::host_printer_bios(console::kPrinterInitialise),
                  kPrinterTimeOut | kPrinterIoError);
        console::host_printer_forget_server();

        host = HostPrinterConsole();
        console::install_backend(&host);
        load_document(fixture_lines());
        viewer::print_document();
        EXPECT_EQ(host.printer_calls, std::vector<int>{console::kPrinterReadStatus});
        EXPECT_EQ(host.delays, std::vector<int>{1500});
        // lpstat is a program of its own, untouched by the library name set here, so it can still
        // ask the server.
        EXPECT_EQ(server.jobs(), "") << "a job was created";
    }
    // The real library is loaded again once it is named again.
    console::g_cups_library_name = saved;
    EXPECT_EQ(console::host_printer_bios(console::kPrinterReadStatus), kReady);
}

}  // namespace
