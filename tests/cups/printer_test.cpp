#include "cups/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/printer_port.h"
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

// A fixture document: box drawing, an empty line, a full-width line, and
// enough ordinary lines for the job to take many writes.
std::vector<std::string> fixture_lines() {
    std::vector<std::string> lines = {
        "\xDA\xC4\xC4\xBF Chapter 1",
        "",
        "\xB3 Where is the lantern? Under the \x94stbridge.",
        std::string(80, '='),
        "\xC0\xC4\xC4\xD9",
    };
    for (int i = 0; i < 300; ++i) {
        lines.push_back("Hint " + std::to_string(i) + ": look behind the " +
                        std::string(static_cast<std::size_t>(i % 50), '.') + " door");
    }
    lines.push_back("");
    return lines;
}

std::string printout(const std::vector<std::string>& lines) {
    std::string bytes = "\r";
    for (const std::string& line : lines) {
        bytes += line + "\n\r";
    }
    return bytes + "\f";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The printer's deadlines in the tests that wait one out: the program's,
// shortened, in the same proportions. A print server that works answers
// within milliseconds; the rest is room for a machine busy with other
// tests, where taking a printout of 300 lines can take a second.
constexpr cups::Deadlines kTestDeadlines{std::chrono::milliseconds(3000),
                                         std::chrono::milliseconds(3000),
                                         std::chrono::milliseconds(600)};

// The virtual console, recording what reaches the printer, with the CUPS
// printer behind it.
class HostPrinterConsole : public console::VirtualConsole {
  public:
    std::uint8_t status(const console::ShouldCancel& should_cancel) override {
        printer_calls.push_back(console::kPrinterReadStatus);
        return cups::open_printer(deadlines)->status(should_cancel);
    }
    std::uint8_t initialise(const console::ShouldCancel& should_cancel) override {
        printer_calls.push_back(console::kPrinterInitialise);
        return cups::open_printer(deadlines)->initialise(should_cancel);
    }
    void submit(const console::Printout& printout,
                const console::ShouldCancel& should_cancel) override {
        printer_bytes.insert(printer_bytes.end(), printout.bytes.begin(), printout.bytes.end());
        cups::open_printer(deadlines)->submit(printout, should_cancel);
    }

    cups::Deadlines deadlines = kTestDeadlines;
};

// A BIOS printer request straight to the CUPS printer, past the port and the
// recording.
std::uint8_t ask_printer(int function, const console::ShouldCancel& should_cancel = {},
                         const cups::Deadlines& deadlines = kTestDeadlines) {
    console::Printer& printer = *cups::open_printer(deadlines);
    return function == console::kPrinterInitialise ? printer.initialise(should_cancel)
                                                   : printer.status(should_cancel);
}

// Runs a program found on PATH, with the print server settings of this
// process; its standard output, when asked for, comes back in `output`.
int run(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return -1;
    }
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

    bool start() {
        // A short path: the socket's must fit in 108 bytes, which a long
        // TMPDIR could exceed.
        std::string pattern = "/tmp/doxview-cups-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return false;
        }
        root_ = pattern;
        // cupsd runs its helpers as another user, who must reach the files.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        for (const char* folder : {"conf", "conf/ppd", "conf/ssl", "spool", "tmp", "cache", "state",
                                   "log", "bin", "bin/backend", "out", "home"}) {
            fs::create_directories(root_ / folder);
        }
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
        std::ofstream(root_ / "conf/cupsd.conf")
            << "Listen " << socket_path() << "\n"
            << "Browsing No\nBrowseLocalProtocols none\nDefaultShared No\nWebInterface No\n"
               "LogLevel warn\n"
               // Queues and jobs on disk at once, so that they outlive a kill.
               "DirtyCleanInterval 0\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
               "  </Limit>\n</Policy>\n";

        // Every client setting that could name another server or queue.
        ::setenv("CUPS_SERVER", socket_path().c_str(), 1);
        ::setenv("CUPS_SERVERROOT", (r + "/conf").c_str(), 1);
        ::setenv("HOME", (r + "/home").c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        cups::forget_server();
        return launch_daemon();
    }

    // Starts cupsd on the configuration and spool made by start().
    bool launch_daemon() {
        const std::string r = root_.string();
        daemon_ = ::fork();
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
        return daemon_ > 0 && wait_until_listening();
    }

    void stop() {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGCONT);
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
            daemon_ = 0;
        }
        if (!root_.empty()) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
            root_.clear();
        }
    }

    // Stops the daemon but keeps its directory (and the stale socket).
    void stop_daemon_only() {
        const fs::path keep = root_;
        root_.clear();
        stop();
        root_ = keep;
    }

    // Sends the daemon a signal: SIGSTOP freezes it, SIGCONT lets it go on,
    // SIGKILL ends it without the chance to finish anything (reap it then).
    void signal(int signal_number) const { ::kill(daemon_, signal_number); }
    void reap() {
        int status = 0;
        ::waitpid(daemon_, &status, 0);
        daemon_ = 0;
    }

    std::string socket_path() const { return (root_ / "cupsd.sock").string(); }
    fs::path output() const { return root_ / "out/printout"; }
    const fs::path& root() const { return root_; }
    std::string log() const { return read_file(root_ / "log/error_log"); }

    // The job's bytes once the backend has written them; empty after
    // `seconds` without a job.
    std::string wait_for_output(int seconds = 10) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!fs::exists(output())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return read_file(output());
    }

    // The jobs the server knows of ("all", "completed" or "not-completed"),
    // one line each.
    std::string jobs(const char* which = "all") const {
        std::string listing;
        run({"lpstat", "-W", which, "-o"}, &listing);
        return listing;
    }

    static bool available() { return found_on_path("cupsd") && found_on_path("lpadmin"); }

  private:
    // Where the system keeps CUPS's helpers and data (asked once: the
    // question is slow to answer).
    static std::string cups_config(const char* option, const char* fallback) {
        std::string path;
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

    bool wait_until_listening() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socket_path();
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        path.copy(address.sun_path, path.size());
        while (std::chrono::steady_clock::now() < deadline) {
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

// The print server as the client sees it, through a relay in front of the
// private server that fails on cue: once the client has sent the trigger
// bytes on a connection, the relay runs the fault. It freezes or kills the
// real server and goes on relaying (what a stopped or crashed cupsd does to
// a client), or acts as a server of its own that stops answering or drops
// the connection.
class FaultyLink {
  public:
    enum class Fault { kNone, kFreezeServer, kKillServer, kStopAnswering, kDropConnection };

    ~FaultyLink() { stop(); }

    // Listens on `listen_path` and relays each connection to `server_path`;
    // `fault` runs when `trigger` has come from the client.
    bool start(const std::string& listen_path, const std::string& server_path,
               const std::string& trigger, Fault fault, std::function<void()> on_fault) {
        server_path_ = server_path;
        trigger_ = trigger;
        fault_ = fault;
        on_fault_ = std::move(on_fault);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unix_address(listen_path);
        ::unlink(listen_path.c_str());
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
            return false;
        }
        thread_ = std::thread([this] { relay(); });
        return true;
    }

    void stop() {
        if (thread_.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
            thread_.join();
        }
        for (const int fd : {listener_, wake_[0], wake_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        listener_ = wake_[0] = wake_[1] = -1;
    }

    bool faulted() const { return faulted_; }

    static sockaddr_un unix_address(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        return address;
    }

  private:
    struct Link {
        int client = -1;
        int server = -1;
        std::string seen;       // what the client sent, while the trigger is looked for
        std::string to_server;  // bytes waiting for the socket to take them
        std::string to_client;
        bool stalled = false;
        bool ended = false;
    };

    void relay() {
        std::vector<Link> links;
        while (true) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Link& link : links) {
                const short client_events = static_cast<short>(
                    (link.stalled ? 0 : POLLIN) | (link.to_client.empty() ? 0 : POLLOUT));
                const short server_events = static_cast<short>(
                    (link.stalled ? 0 : POLLIN) | (link.to_server.empty() ? 0 : POLLOUT));
                fds.push_back({link.client, client_events, 0});
                fds.push_back({link.server, server_events, 0});
            }
            if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) {
                break;
            }
            if (fds[0].revents != 0) {
                break;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                accept_link(links);
            }
            for (std::size_t i = 0; i < links.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
                serve(links[i], fds[2 + 2 * i], fds[2 + 2 * i + 1]);
            }
            for (Link& link : links) {
                if (link.ended) {
                    ::close(link.client);
                    ::close(link.server);
                }
            }
            std::erase_if(links, [](const Link& link) { return link.ended; });
        }
        for (const Link& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    void accept_link(std::vector<Link>& links) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unix_address(server_path_);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // No server behind: the client finds the connection closed.
            ::close(client);
            if (server >= 0) {
                ::close(server);
            }
            return;
        }
        ::fcntl(server, F_SETFL, O_NONBLOCK);
        Link link;
        link.client = client;
        link.server = server;
        links.push_back(link);
    }

    // Moves what each side sent to the other; the connection ends when
    // either side closes it. A stalled connection reads nothing more and
    // ends only when the client gives up.
    void serve(Link& link, const pollfd& client, const pollfd& server) {
        constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
        if (link.stalled) {
            link.ended = (client.revents & (POLLHUP | POLLERR)) != 0;
            return;
        }
        char buffer[16384];
        if ((client.revents & kReadable) != 0) {
            const ssize_t n = ::read(link.client, buffer, sizeof buffer);
            if (n <= 0) {
                link.ended = true;
                return;
            }
            take_from_client(link, std::string(buffer, static_cast<std::size_t>(n)));
        }
        if (!link.stalled && !link.ended && (server.revents & kReadable) != 0) {
            const ssize_t n = ::read(link.server, buffer, sizeof buffer);
            if (n <= 0) {
                link.ended = true;
                return;
            }
            link.to_client.append(buffer, static_cast<std::size_t>(n));
        }
        flush(link.server, link.to_server, link);
        flush(link.client, link.to_client, link);
    }

    static void flush(int fd, std::string& pending, Link& link) {
        if (pending.empty() || link.ended) {
            return;
        }
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            pending.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            link.ended = true;
        }
    }

    void take_from_client(Link& link, const std::string& bytes) {
        if (!faulted_ && fault_ != Fault::kNone) {
            link.seen += bytes;
            if (link.seen.find(trigger_) != std::string::npos) {
                faulted_ = true;
                if (on_fault_) {
                    on_fault_();
                }
                if (fault_ == Fault::kDropConnection) {
                    link.ended = true;
                    return;
                }
                if (fault_ == Fault::kStopAnswering) {
                    link.stalled = true;
                    return;
                }
            }
        }
        link.to_server += bytes;
    }

    std::string server_path_;
    std::string trigger_;
    Fault fault_ = Fault::kNone;
    std::function<void()> on_fault_;
    std::atomic<bool> faulted_{false};
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

class CupsPrinterTest : public testing_support::ConsoleTest {
  protected:
    void SetUp() override {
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
        console::install_printer(&host);
        ASSERT_TRUE(server.start()) << "the private print server did not start";
    }

    void TearDown() override {
        cups::drop_printout();
        server.stop();
        if (!saved_path_.empty()) {
            ::setenv("PATH", saved_path_.c_str(), 1);
        }
        ConsoleTest::TearDown();
    }

    // A raw queue (no driver) that is the server's default destination.
    void add_raw_queue() {
        ASSERT_EQ(run({"lpadmin", "-p", "doxq", "-v", "capture:" + server.output().string(), "-E"}),
                  0);
        ASSERT_EQ(run({"lpadmin", "-d", "doxq"}), 0);
    }

    // A queue with a driver (a PPD) that passes documents of one format to
    // the backend as they are; it becomes the default destination.
    void add_driver_queue(const std::string& name, const std::string& format) {
        const fs::path ppd = server.root() / (name + ".ppd");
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
    EXPECT_EQ(ask_printer(console::kPrinterReadStatus), kReady);
    const std::vector<std::string> lines = fixture_lines();
    load_document(lines);
    viewer::print_document(document);
    EXPECT_EQ(host.printer_calls,
              (std::vector<int>{console::kPrinterReadStatus, console::kPrinterInitialise,
                                console::kPrinterReadStatus}));
    EXPECT_TRUE(host.delays.empty()) << "the printer was reported as not ready";
    const std::string printed = server.wait_for_output();
    EXPECT_EQ(printed.size(), printout(lines).size());
    EXPECT_TRUE(printed == printout(lines)) << "the bytes printed differ\n" << server.log();

    // A second printout is a job of its own.
    fs::remove(server.output());
    load_document({"again"});
    viewer::print_document(document);
    EXPECT_EQ(server.wait_for_output(), "\ragain\n\r\f");
}

TEST_F(CupsPrinterTest, QueueWithADriverGetsPlainUtf8Text) {
    // A driver that takes plain text as it is, so that what the queue is
    // given reaches the backend unchanged.
    add_driver_queue("textq", "text/plain");
    load_document({"\xDA\xC4\xBF Caf\x82", "", "\xC0\xC4\xD9 done"});
    viewer::print_document(document);
    EXPECT_EQ(server.wait_for_output(),
              "\u250C\u2500\u2510 Caf\u00E9\n\n\u2514\u2500\u2518 done\n\f")
        << server.log();
}

TEST_F(CupsPrinterTest, QueueThatTakesNoTextIsNotReady) {
    add_driver_queue("pdfq", "application/pdf");
    EXPECT_EQ(ask_printer(console::kPrinterReadStatus), kReady);
    load_document(fixture_lines());
    viewer::print_document(document);
    EXPECT_EQ(host.printer_calls,
              (std::vector<int>{console::kPrinterReadStatus, console::kPrinterInitialise}));
    EXPECT_TRUE(host.printer_bytes.empty());
    EXPECT_EQ(host.delays, std::vector<int>{1500});
    EXPECT_EQ(server.jobs(), "") << "a job was created";
}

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
        EXPECT_EQ(ask_printer(console::kPrinterReadStatus), c.status);
        // The initialisation looks again and starts no job either.
        EXPECT_NE(ask_printer(console::kPrinterInitialise) & kPrinterIoError, 0);

        host = HostPrinterConsole();
        console::install_backend(&host);
        console::install_printer(&host);
        load_document(fixture_lines());
        viewer::print_document(document);
        EXPECT_EQ(host.printer_calls, std::vector<int>{console::kPrinterReadStatus});
        EXPECT_TRUE(host.printer_bytes.empty());
        EXPECT_EQ(host.delays, std::vector<int>{1500});
        if (!c.stop_server) {
            EXPECT_EQ(server.jobs(), "") << "a job was created";
        }
        EXPECT_FALSE(fs::exists(server.output()));
    }
}

// The printer face's bound on handing a printout over to the server.
constexpr std::chrono::milliseconds kSubmissionDeadline = kTestDeadlines.submission;
// What the test itself may add to it (starting the job's connection, the
// virtual console's work).
constexpr std::chrono::seconds kSlack{2};

// Every way the print server can fail while a printout is handed over, from
// a frozen or killed cupsd to a server that stops answering or drops the
// connection: the reader is told, nothing is printed (not even once the
// server is back), and the screen is back within the deadline. Each case
// is a test of its own, as each waits a deadline out.
struct SubmissionFault {
    const char* name;
    // Where in the printout the fault comes: in the middle line of the
    // document, after its end, or (for a frozen server) while the lines are
    // still being printed, before any of them is handed over.
    enum class At { kWhilePrinting, kMiddleLine, kEnd } at;
    FaultyLink::Fault fault;
};

class FailedSubmissionTest : public CupsPrinterTest,
                             public testing::WithParamInterface<SubmissionFault> {};

TEST_P(FailedSubmissionTest, PrintsNothingAndSaysSo) {
    using Fault = FaultyLink::Fault;
    using At = SubmissionFault::At;
    const SubmissionFault& c = GetParam();
    const std::vector<std::string> lines = fixture_lines();
    const std::string trigger = c.at == At::kMiddleLine ? lines[150]
                                : c.at == At::kEnd      ? std::string("\n\r\f")
                                                        : std::string();
    add_raw_queue();
    FaultyLink link;
    const std::string link_path = (server.root() / "link.sock").string();
    const int signal_number = c.fault == Fault::kKillServer ? SIGKILL : SIGSTOP;
    const bool signals_server = c.fault == Fault::kFreezeServer || c.fault == Fault::kKillServer;
    ASSERT_TRUE(link.start(link_path, server.socket_path(), trigger.empty() ? "\x01" : trigger,
                           trigger.empty() ? Fault::kNone : c.fault, [&] {
                               if (signals_server) {
                                   server.signal(signal_number);
                               }
                           }));
    ::setenv("CUPS_SERVER", link_path.c_str(), 1);
    cups::forget_server();
    load_document(lines);
    int checks = 0;
    if (trigger.empty()) {
        host.on_key_check = [&](console::VirtualConsole&) {
            if (++checks == 10) {
                server.signal(SIGSTOP);
            }
        };
    }

    const auto start = std::chrono::steady_clock::now();
    viewer::print_document(document);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, kSubmissionDeadline + kSlack) << "the screen was frozen that long";
    EXPECT_EQ(host.printer_calls,
              (std::vector<int>{console::kPrinterReadStatus, console::kPrinterInitialise,
                                console::kPrinterReadStatus}));
    link.stop();
    if (c.fault == Fault::kNone) {
        EXPECT_TRUE(host.delays.empty()) << "the printer was reported as not ready";
        EXPECT_EQ(server.wait_for_output(), printout(lines));
        return;
    }
    EXPECT_EQ(host.delays, std::vector<int>{1500}) << "the failure went unreported";
    EXPECT_TRUE(trigger.empty() || link.faulted()) << "the fault never came";

    // The server back, as it was or started again: it prints nothing of
    // the printout, now or later.
    if (c.fault == Fault::kKillServer) {
        server.reap();
        ASSERT_TRUE(server.launch_daemon());
    } else {
        server.signal(SIGCONT);
    }
    ::setenv("CUPS_SERVER", server.socket_path().c_str(), 1);
    cups::forget_server();
    EXPECT_EQ(server.wait_for_output(2), "") << "printed after all";
    EXPECT_FALSE(fs::exists(server.output().string() + ".part")) << "printing began";
    // A job the frozen server could not cancel is held; the next use of
    // the printer cancels it.
    EXPECT_EQ(ask_printer(console::kPrinterReadStatus), kReady);
    EXPECT_EQ(server.jobs("not-completed"), "") << "a job is left in the queue";
}

// A case's name as a test name: its words joined by underscores.
std::string case_name(const char* name) {
    std::string joined = name;
    for (char& c : joined) {
        if (c == ' ') {
            c = '_';
        }
    }
    return joined;
}

INSTANTIATE_TEST_SUITE_P(
    CupsPrinterTest, FailedSubmissionTest,
    testing::Values(
        SubmissionFault{"nothing goes wrong", SubmissionFault::At::kEnd, FaultyLink::Fault::kNone},
        SubmissionFault{"server frozen before the printout is handed over",
                        SubmissionFault::At::kWhilePrinting, FaultyLink::Fault::kFreezeServer},
        SubmissionFault{"server frozen while the document goes out",
                        SubmissionFault::At::kMiddleLine, FaultyLink::Fault::kFreezeServer},
        SubmissionFault{"server frozen once all of the document is out", SubmissionFault::At::kEnd,
                        FaultyLink::Fault::kFreezeServer},
        SubmissionFault{"server killed while the document goes out",
                        SubmissionFault::At::kMiddleLine, FaultyLink::Fault::kKillServer},
        SubmissionFault{"no answer once all of the document is out", SubmissionFault::At::kEnd,
                        FaultyLink::Fault::kStopAnswering},
        SubmissionFault{"connection dropped while the document goes out",
                        SubmissionFault::At::kMiddleLine, FaultyLink::Fault::kDropConnection}),
    [](const testing::TestParamInfo<SubmissionFault>& test) { return case_name(test.param.name); });

// The status request before a printout has its own bound: a frozen server
// is a printer that is not ready, and no job is made. This one wait runs
// on the program's own deadlines, to hold the program to them.
TEST_F(CupsPrinterTest, FrozenServerIsNotReadyInTime) {
    const cups::Deadlines program;
    host.deadlines = program;
    add_raw_queue();
    load_document(fixture_lines());
    server.signal(SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    viewer::print_document(document);
    const auto took = std::chrono::steady_clock::now() - start;
    server.signal(SIGCONT);
    EXPECT_GE(took, program.exchange) << "the server was not given its time";
    EXPECT_LT(took, program.exchange + kSlack) << "the screen was frozen that long";
    EXPECT_EQ(host.printer_calls, std::vector<int>{console::kPrinterReadStatus});
    EXPECT_EQ(host.delays, std::vector<int>{1500});
    EXPECT_EQ(server.jobs(), "") << "a job was created";
}

// A wait that the caller gives up ends soon, as one that ran out of time
// does: the status request to a frozen server, and the submission of a
// printout that the server has taken and does not answer, whose job is
// cancelled on the server and never printed. The waits run on the
// program's deadlines, which they must end well before.
TEST_F(CupsPrinterTest, WaitGivenUpEndsItAndPrintsNothing) {
    const cups::Deadlines program;
    host.deadlines = program;
    add_raw_queue();
    int questions = 0;
    server.signal(SIGSTOP);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ask_printer(
                  console::kPrinterReadStatus, [&] { return ++questions > 2; }, program),
              kPrinterTimeOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, program.submission / 2);
    EXPECT_EQ(questions, 3) << "asked again after it said to give up";
    server.signal(SIGCONT);

    FaultyLink link;
    const std::string link_path = (server.root() / "link.sock").string();
    ASSERT_TRUE(link.start(link_path, server.socket_path(), "\n\r\f",
                           FaultyLink::Fault::kStopAnswering, nullptr));
    ::setenv("CUPS_SERVER", link_path.c_str(), 1);
    cups::forget_server();
    ASSERT_EQ(console::printer_bios(console::kPrinterInitialise), kReady);
    console::printer_printf("%s\n\r", "never printed");
    start = std::chrono::steady_clock::now();
    console::printer_put(console::kPrinterFormFeed, [&] { return link.faulted(); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, program.submission / 2);
    EXPECT_TRUE(link.faulted()) << "the printout never went out";
    EXPECT_EQ(console::printer_bios(console::kPrinterReadStatus), kPrinterTimeOut);
    link.stop();

    ::setenv("CUPS_SERVER", server.socket_path().c_str(), 1);
    cups::forget_server();
    EXPECT_EQ(ask_printer(console::kPrinterReadStatus), kReady);
    EXPECT_EQ(server.wait_for_output(2), "") << "printed after all";
    EXPECT_EQ(server.jobs("not-completed"), "") << "a job is left in the queue";
}

// Ctrl-X while the printer keeps the screen waiting, once the printing
// window shows: in the ready test at a frozen server, and while a printout
// the server took goes unanswered. The wait ends at once, no message
// follows, and the job is cancelled on the server and never printed. The
// waits run on the program's deadlines, which the cancel must cut short.
TEST_F(CupsPrinterTest, ControlXDuringAWaitCancelsThePrintout) {
    const cups::Deadlines program;
    struct Case {
        const char* name;
        bool freeze_at_start;  // otherwise: no answer once the printout is out
        std::vector<int> calls;
    };
    const Case cases[] = {
        {"ready test at a frozen server", true, {console::kPrinterReadStatus}},
        {"printout handed to a server that does not answer",
         false,
         {console::kPrinterReadStatus, console::kPrinterInitialise, console::kPrinterReadStatus}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.stop();
        ASSERT_TRUE(server.start());
        add_raw_queue();
        FaultyLink link;
        const std::string link_path = (server.root() / "link.sock").string();
        ASSERT_TRUE(link.start(
            link_path, server.socket_path(), "\n\r\f",
            c.freeze_at_start ? FaultyLink::Fault::kNone : FaultyLink::Fault::kStopAnswering,
            nullptr));
        ::setenv("CUPS_SERVER", link_path.c_str(), 1);
        cups::forget_server();
        host = HostPrinterConsole();
        host.deadlines = program;
        console::install_backend(&host);
        console::install_printer(&host);
        load_document(fixture_lines());
        bool typed = false;
        host.on_key_check = [&](console::VirtualConsole& console) {
            const bool waiting = c.freeze_at_start || link.faulted();
            if (!typed && waiting &&
                text(12, 21, 59) == "  Now Printing... Press [^X] to Abort  ") {
                typed = true;
                console.keys.push_back(24);
            }
        };
        if (c.freeze_at_start) {
            server.signal(SIGSTOP);
        }
        const auto start = std::chrono::steady_clock::now();
        viewer::print_document(document);
        const auto took = std::chrono::steady_clock::now() - start;
        if (c.freeze_at_start) {
            server.signal(SIGCONT);
        }
        link.stop();
        EXPECT_TRUE(typed) << "the printing window did not show during the wait";
        EXPECT_LT(took, program.submission - std::chrono::seconds(1)) << "the wait ran its course";
        EXPECT_EQ(host.printer_calls, c.calls);
        EXPECT_TRUE(host.delays.empty()) << "a message followed the cancel";
        ::setenv("CUPS_SERVER", server.socket_path().c_str(), 1);
        cups::forget_server();
        EXPECT_EQ(server.wait_for_output(2), "") << "printed after all";
        EXPECT_EQ(ask_printer(console::kPrinterReadStatus), kReady);
        EXPECT_EQ(server.jobs("not-completed"), "") << "a job is left in the queue";
    }
}

// The program itself on a terminal of its own (a pseudo-terminal), for what
// only the terminal console does: its signal handling.
class ProgramOnTerminal {
  public:
    ~ProgramOnTerminal() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }

    bool start(const std::string& program) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        child_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (child_ == 0) {
            ::setenv("TERM", "xterm", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child_ > 0;
    }

    void type(const std::string& bytes) {
        [[maybe_unused]] const ssize_t ignored = ::write(master_, bytes.data(), bytes.size());
    }

    // Reads what the program shows for `milliseconds`, or until `text` has
    // come (true then).
    bool read_until(const std::string& text, int milliseconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (text.empty() || output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return text.empty();
            }
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                return false;
            }
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The wait status once the program has ended within `milliseconds`.
    std::optional<int> ended_within(int milliseconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            read_until("", 10);
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = 0;
                return status;
            }
        }
        return std::nullopt;
    }

    const std::string& output() const { return output_; }
    int terminal() const { return master_; }

  private:
    pid_t child_ = 0;
    int master_ = -1;
    std::string output_;
};

// Ctrl-C ends the program at once even while it waits on a print server
// that has taken the whole printout and does not answer, and the terminal
// is given back as it was.
TEST_F(CupsPrinterTest, ControlCEndsTheProgramWhileThePrintoutIsHandedOver) {
    const std::string program = DOXVIEW_BINARY_DIR "/doxview";
    if (!fs::exists(program)) {
        GTEST_SKIP() << "the program is not built";
    }
    add_raw_queue();
    FaultyLink link;
    const std::string link_path = (server.root() / "link.sock").string();
    ASSERT_TRUE(link.start(link_path, server.socket_path(), "\n\r\f",
                           FaultyLink::Fault::kStopAnswering, nullptr));
    ::setenv("CUPS_SERVER", link_path.c_str(), 1);

    ProgramOnTerminal terminal;
    ASSERT_TRUE(terminal.start(program));
    // The menu, then the viewer (Enter), then F2.
    ASSERT_TRUE(terminal.read_until("viewer", 5000)) << "no menu";
    terminal.type("\r");
    ASSERT_TRUE(terminal.read_until("Read", 5000)) << "no viewer";
    terminal.type("\x1bOQ");
    for (int i = 0; i < 200 && !link.faulted(); ++i) {
        terminal.read_until("", 50);
    }
    ASSERT_TRUE(link.faulted()) << "the printout never went out";
    terminal.read_until("", 200);
    const std::size_t before_end = terminal.output().size();

    terminal.type("\x03");
    const std::optional<int> status = terminal.ended_within(1000);
    ASSERT_TRUE(status.has_value()) << "Ctrl-C did not end the program at once";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
    // Off the alternate screen, the cursor shown, line editing and echo back.
    const std::string end = terminal.output().substr(before_end);
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(end.find("\x1b[?25h"), std::string::npos);
    termios modes{};
    ASSERT_EQ(::tcgetattr(terminal.terminal(), &modes), 0);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
}

// With libcups missing at run time the port answers as a build without it,
// even with a ready printer there: absent. A library that loads but lacks
// the functions counts as missing too.
TEST_F(CupsPrinterTest, MissingLibraryMeansNoPrinter) {
    add_raw_queue();
    const char* const saved = cups::g_library_name;
    for (const char* library : {"libdoxview-no-such-cups.so.2", "libc.so.6", ""}) {
        SCOPED_TRACE(std::string("library \"") + library + "\"");
        cups::g_library_name = library;
        EXPECT_EQ(ask_printer(console::kPrinterReadStatus), kPrinterTimeOut);
        EXPECT_EQ(ask_printer(console::kPrinterInitialise), kPrinterTimeOut | kPrinterIoError);
        cups::forget_server();

        host = HostPrinterConsole();
        console::install_backend(&host);
        console::install_printer(&host);
        load_document(fixture_lines());
        viewer::print_document(document);
        EXPECT_EQ(host.printer_calls, std::vector<int>{console::kPrinterReadStatus});
        EXPECT_EQ(host.delays, std::vector<int>{1500});
        EXPECT_EQ(server.jobs(), "") << "a job was created";
    }
    // The real library is loaded again once it is named again.
    cups::g_library_name = saved;
    EXPECT_EQ(ask_printer(console::kPrinterReadStatus), kReady);
}

}  // namespace
