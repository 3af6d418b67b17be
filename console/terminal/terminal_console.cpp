#include "console/terminal/terminal_console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>

#include "console/files.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/mouse_readings.h"
#include "console/terminal/renderer.h"

namespace console {

namespace {

// How long a lone Esc waits for the rest of a sequence before it counts as
// the Esc key. Terminals send a whole key sequence in one write, so its bytes
// arrive together even over ssh; 30 ms leaves room for a loaded machine while
// staying well under the tenth of a second at which a key starts to feel slow.
constexpr int kEscapeTimeoutMilliseconds = 30;
// Unfinished input longer than this is settled at once instead of waiting.
constexpr std::size_t kMaximumPendingInput = 4096;
// After mouse reporting is switched off, reports already on their way are
// read and dropped for at most this long, in steps of the shorter time.
constexpr int kDrainMilliseconds = 100;
constexpr int kDrainQuietMilliseconds = 20;

// Sent when the program leaves the screen, by whatever way: mouse reporting
// off (each mode on its own, as some terminals ignore a combined list), then
// bracketed paste off, scroll region reset, colours reset, autowrap and
// cursor back on, and the normal screen back.
constexpr char kMouseOffBytes[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr char kLeaveBytes[] = "\x1b[?2004l\x1b[r\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Sent when the program takes the screen: the alternate screen, cursor
// hidden, autowrap off (so that writing the last cell of a row cannot
// scroll), bracketed paste (so that pasted text arrives marked, its Esc and
// control bytes dropped instead of acting as keys), colours reset and the
// screen cleared.
constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?2004h\x1b[0m\x1b[2J";
// Any-motion mouse tracking, reported in SGR form.
constexpr char kMouseOnBytes[] = "\x1b[?1003h\x1b[?1006h";

// What a signal handler needs to give the terminal back, set up before the
// terminal is changed. `restored` makes the restore happen once, whichever
// way out comes first.
struct TerminalRestore {
    int fd = -1;
    int read_fd = -1;
    termios saved{};
    std::atomic<bool> restored{true};
    std::atomic<bool> mouse_on{false};
    int wake_read = -1;
    int wake_write = -1;
};

TerminalRestore g_restore;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
std::terminate_handler g_previous_terminate = nullptr;

// Everything from here to the handlers is async-signal-safe: write, read,
// poll, tcsetattr, sigaction, sigprocmask, raise.
void write_all(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// Reads and drops what the terminal still sends (mouse reports in flight)
// until it has been quiet for a moment.
void drain_input(int fd) {
    char buffer[256];
    for (int waited = 0; waited < kDrainMilliseconds; waited += kDrainQuietMilliseconds) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kDrainQuietMilliseconds) <= 0 || (p.revents & POLLIN) == 0) {
            return;
        }
        if (::read(fd, buffer, sizeof buffer) <= 0) {
            return;
        }
    }
}

void restore_terminal() {
    if (g_restore.restored.exchange(true)) {
        return;
    }
    const int saved_errno = errno;
    write_all(g_restore.fd, kMouseOffBytes, sizeof kMouseOffBytes - 1);
    write_all(g_restore.fd, kLeaveBytes, sizeof kLeaveBytes - 1);
    if (g_restore.mouse_on.load()) {
        drain_input(g_restore.read_fd);
    }
    // TCSAFLUSH also drops whatever input is left unread.
    ::tcsetattr(g_restore.fd, TCSAFLUSH, &g_restore.saved);
    errno = saved_errno;
}

void wake_main_loop() {
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_restore.wake_write, &byte, 1);
    errno = saved_errno;
}

void set_disposition(int signal_number, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

// Dies of `signal_number` with its default action, so that the parent sees
// the conventional status (128 + the signal number).
void raise_default(int signal_number) {
    set_disposition(signal_number, SIG_DFL, 0);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal_number);
}

// A file being written (the export's temporary file) goes too, whichever
// way the program ends.
void on_ending_signal(int signal_number) {
    restore_terminal();
    remove_temporary_files();
    raise_default(signal_number);
}

// Ctrl-Z: give the terminal back, stop; when continued, the main loop takes
// the terminal again (the SIGCONT handler tells it).
void on_suspend(int signal_number) {
    restore_terminal();
    raise_default(signal_number);
    // Here the process has been continued.
    set_disposition(signal_number, on_suspend, SA_RESTART);
}

void on_continue(int) {
    g_continued = 1;
    wake_main_loop();
}

void on_resize(int) {
    g_resized = 1;
    wake_main_loop();
}

void on_terminate() {
    restore_terminal();
    remove_temporary_files();
    if (g_previous_terminate != nullptr) {
        g_previous_terminate();
    }
    std::abort();
}

void on_exit() {
    restore_terminal();
    remove_temporary_files();
}

void install_signal_handlers() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // A crash may come from a stack overflow: its handler runs on a stack of
    // its own.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    ::sigaltstack(&stack, nullptr);
    for (const int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        set_disposition(signal_number, on_ending_signal, SA_ONSTACK);
    }
    // A signal the parent told us to ignore (nohup, a background job of a
    // shell without job control) stays ignored.
    for (const int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction previous {};
        ::sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) {
            set_disposition(signal_number, on_ending_signal, 0);
        }
    }
    set_disposition(SIGTSTP, on_suspend, SA_RESTART);
    set_disposition(SIGCONT, on_continue, SA_RESTART);
    set_disposition(SIGWINCH, on_resize, SA_RESTART);
    g_previous_terminate = std::set_terminate(on_terminate);
    std::atexit(on_exit);
}

long monotonic_milliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Code page 437 goes out as Unicode when the locale's character set is UTF-8;
// the locale is looked at and put back, so nothing else in the program sees it.
bool locale_is_utf8() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr &&
                      (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, previous.c_str());
    return utf8;
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Terminals known to fill erased and scrolled-in cells with the current
// background colour. GNU screen (TERM=screen) does not unless told to. tmux
// does, but keeps such cells in the default foreground where a written blank
// has the screen's own; its TERM values (tmux*, screen*) are left out so that
// what it holds is exactly the screen.
bool erases_in_background(const char* term) {
    for (const char* prefix :
         {"xterm", "linux", "rxvt", "putty", "alacritty", "vte", "gnome", "konsole", "foot"}) {
        if (starts_with(term, prefix)) {
            return true;
        }
    }
    return false;
}

RenderOptions options_from_environment() {
    RenderOptions options;
    const char* colour_term = std::getenv("COLORTERM");
    options.truecolor = colour_term != nullptr && (std::strcmp(colour_term, "truecolor") == 0 ||
                                                   std::strcmp(colour_term, "24bit") == 0);
    options.utf8 = locale_is_utf8();
    const char* term = std::getenv("TERM");
    options.background_erase = term != nullptr && erases_in_background(term);
    return options;
}

// Any terminal that names itself reports the mouse (a plain VT100, what an
// unset TERM is taken for, does not), with one exception: while an
// application has mouse reporting on, GNU screen (4.x) holds a lone Esc until
// the next key arrives, in case it starts a mouse report. Esc is how the
// reader leaves the viewer, so under GNU screen (which sets STY; tmux does
// not) the reader goes without the mouse instead.
bool terminal_has_mouse() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        return false;
    }
    const char* screen_session = std::getenv("STY");
    const bool gnu_screen = screen_session != nullptr && *screen_session != '\0' &&
                            std::strncmp(term, "screen", 6) == 0;
    return !gnu_screen;
}

// Terminals whose names say they cannot place the cursor: the dumb terminal
// (what Emacs' shell buffers and many build tools set), the unknown type, and
// glass and paper teletypes and printers. A full-screen program cannot draw
// on them, so it does not start. An unset or empty TERM says nothing, and
// every terminal in use today understands ANSI cursor moves.
bool lacks_cursor_addressing(const char* term) {
    if (term == nullptr) {
        return false;
    }
    if (starts_with(term, "dumb")) {
        return true;
    }
    for (const char* name : {"unknown", "glasstty", "lpr", "printer", "tty33", "tty37", "tty43"}) {
        if (std::strcmp(term, name) == 0) {
            return true;
        }
    }
    return false;
}

class TerminalConsole final : public Backend {
  public:
    TerminalConsole(int fd, int read_fd) : fd_(fd), read_fd_(read_fd) {
        options_ = options_from_environment();
        mouse_available_ = terminal_has_mouse();
        take_terminal();
    }

    void present() override {
        handle_signals();
        if (!fits_) {
            if (!notice_shown_) {
                output_ += render_size_notice(columns_, rows_);
                notice_shown_ = true;
            }
        } else {
            if (repaint_) {
                reset_renderer(renderer_, options_, columns_);
                render_clear(renderer_, output_);
                repaint_ = false;
            }
            render_frame(renderer_, g_screen, state(), output_);
        }
        flush();
    }

    void move_rectangle(int left, int top, int right, int bottom, int new_left,
                        int new_top) override {
        if (fits_ && !repaint_ && g_resized == 0 && g_continued == 0) {
            render_move(renderer_, g_screen, left, top, right, bottom, new_left, new_top, output_);
        } else {
            copy_rectangle(g_screen, left, top, right, bottom, new_left, new_top);
        }
    }

    void bell() override { output_ += '\a'; }

    std::uint8_t read_byte() override {
        for (;;) {
            pump();
            if (!keys_.empty()) {
                fold_mouse_readings(readings_);
                const std::uint8_t byte = keys_.front();
                keys_.pop_front();
                return byte;
            }
            wait_for_event(escape_wait());
        }
    }

    bool byte_waiting() override {
        pump();
        return !keys_.empty();
    }

    void wait_for_input() override {
        for (;;) {
            pump();
            if (!keys_.empty() || !readings_.runs.empty()) {
                return;
            }
            wait_for_event(escape_wait());
        }
    }

    void delay(int milliseconds) override {
        const long deadline = monotonic_milliseconds() + milliseconds;
        for (long left = milliseconds; left > 0; left = deadline - monotonic_milliseconds()) {
            pollfd p{g_restore.wake_read, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) > 0) {
                drain_wake_pipe();
                if (handle_signals()) {
                    present();
                }
            }
        }
    }

    void write_stdout(const char* bytes, std::size_t count) override {
        stdout_text_.append(bytes, count);
    }

    void write_stderr(const char* bytes, std::size_t count) override {
        stderr_text_.append(bytes, count);
    }

    [[noreturn]] void end_process(int status) override {
        flush();
        // What the screen shows at the end stays on the normal screen, above
        // the shell's prompt: it goes out in the same write that leaves the
        // program's screen, so that nobody sees the normal screen without it.
        // Then what the program wrote to standard output and standard error
        // goes where the user sent it.
        std::string leave;
        if (!g_restore.restored.exchange(true)) {
            if (mouse_on_) {
                write_all(fd_, kMouseOffBytes, sizeof kMouseOffBytes - 1);
                drain_input(read_fd_);
            }
            ::tcsetattr(fd_, TCSAFLUSH, &g_restore.saved);
            leave = kLeaveBytes;
        }
        leave += render_final_rows(g_screen, options_);
        write_all(fd_, leave.data(), leave.size());
        write_all(STDOUT_FILENO, stdout_text_.data(), stdout_text_.size());
        if (!stdout_text_.empty() && stdout_text_.back() != '\n' && ::isatty(STDOUT_FILENO)) {
            write_all(fd_, "\r\n", 2);
        }
        write_all(STDERR_FILENO, stderr_text_.data(), stderr_text_.size());
        ::_exit(status);
    }

    // The "driver" is this console, and its vector points at a resident
    // routine (a PUSH, not IRET) whenever the terminal can report the mouse.
    InterruptVector mouse_vector() override {
        if (!mouse_available_) {
            return {};
        }
        return {0xC800, 0x0010, 0x55};
    }

    MouseRegisters mouse_driver(const MouseRegisters& in) override {
        MouseRegisters out = in;
        switch (in.ax) {
            case 0:
                if (!mouse_available_) {
                    out.ax = 0;
                    return out;
                }
                if (!mouse_on_) {
                    output_ += kMouseOnBytes;
                    mouse_on_ = true;
                    g_restore.mouse_on = true;
                }
                readings_ = {};
                out.ax = -1;  // installed
                out.bx = 2;   // buttons
                return out;
            case 11:
                // One reading per report with vertical motion, oldest first.
                pump();
                out.cx = 0;
                out.dx = static_cast<std::int16_t>(take_mouse_reading(readings_));
                return out;
            case 26:
                // Sensitivity is remembered; on a terminal motion comes in
                // whole rows and is not scaled.
                sensitivity_ = in;
                return out;
            default:
                return out;
        }
    }

  private:
    // Raw keyboard, the program's screen, mouse reporting if it was on.
    void take_terminal() {
        termios raw = g_restore.saved;
        raw.c_iflag &= static_cast<tcflag_t>(
            ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK));
        raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
        raw.c_cflag |= CS8;
        // ISIG stays on: Ctrl-C, Ctrl-\ and Ctrl-Z keep their usual meaning
        // (end, end, suspend), and the terminal is restored on each. The
        // program's own control key, Ctrl-X, is not one of them.
        raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | IEXTEN));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        g_restore.restored = false;
        ::tcsetattr(fd_, TCSAFLUSH, &raw);
        std::string start = kEnterBytes;
        if (mouse_on_) {
            start += kMouseOnBytes;
        }
        write_all(fd_, start.data(), start.size());
        query_size();
    }

    void query_size() {
        winsize size{};
        if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns_ = size.ws_col;
            rows_ = size.ws_row;
        } else {
            columns_ = kColumns;
            rows_ = kRows;
        }
        fits_ = columns_ >= kColumns && rows_ >= kRows;
        repaint_ = true;
        notice_shown_ = false;
    }

    // Acts on what the signal handlers noted: a resize or a return from a
    // suspension both mean a new size and a full repaint.
    bool handle_signals() {
        bool changed = false;
        if (g_continued != 0) {
            g_continued = 0;
            take_terminal();
            changed = true;
        }
        if (g_resized != 0) {
            g_resized = 0;
            // Input that came before the resize is read under the old size:
            // kept if the screen was shown, dropped if the notice was.
            pump();
            query_size();
            changed = true;
        }
        return changed;
    }

    void drain_wake_pipe() {
        char buffer[64];
        while (::read(g_restore.wake_read, buffer, sizeof buffer) > 0) {
        }
    }

    void flush() {
        write_all(fd_, output_.data(), output_.size());
        output_.clear();
    }

    // Reads whatever the terminal has sent, without waiting, and decodes it.
    void pump() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
            if (n > 0) {
                input_.append(buffer, static_cast<std::size_t>(n));
                // Decoded a read at a time, so that a flood of input (a
                // megabyte of mouse reports) never piles up undecoded.
                decode(false);
                if (static_cast<std::size_t>(n) < sizeof buffer) {
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            }
            hang_up();  // end of input, or the terminal is gone (EIO)
        }
        decode(false);
    }

    void decode(bool at_timeout) {
        if (input_.empty()) {
            escape_since_ = -1;
            return;
        }
        const DecodedInput decoded =
            decode_input(decoder_, reinterpret_cast<const std::uint8_t*>(input_.data()),
                         input_.size(), at_timeout);
        input_.erase(0, decoded.consumed);
        // While the terminal is too small the user sees only the notice, not
        // what a key would act on: keys and mouse reports that come then are
        // dropped instead of acting once the screen is back.
        if (fits_) {
            keys_.insert(keys_.end(), decoded.keys.begin(), decoded.keys.end());
            if (mouse_on_) {
                for (const MouseReport& report : decoded.mouse) {
                    add_mouse_report(readings_, report);
                }
            }
        }
        if (!decoded.incomplete) {
            escape_since_ = -1;
            return;
        }
        // Only what is left unfinished counts: a long burst of input whose
        // last report is cut short by the read is still waited for.
        if (input_.size() > kMaximumPendingInput) {
            decode(true);
            return;
        }
        const long now = monotonic_milliseconds();
        if (escape_since_ < 0) {
            escape_since_ = now;
        } else if (now - escape_since_ >= kEscapeTimeoutMilliseconds) {
            decode(true);
        }
    }

    // How long a wait may last: for ever, or until an unfinished sequence is
    // due to be settled.
    int escape_wait() const {
        if (escape_since_ < 0) {
            return -1;
        }
        const long left = escape_since_ + kEscapeTimeoutMilliseconds - monotonic_milliseconds();
        return left > 0 ? static_cast<int>(left) : 0;
    }

    // Sleeps in poll() until the terminal sends something, a signal needs
    // attention (then the screen is shown again) or `timeout` ms pass.
    void wait_for_event(int timeout) {
        pollfd fds[2] = {{read_fd_, POLLIN, 0}, {g_restore.wake_read, POLLIN, 0}};
        if (::poll(fds, 2, timeout) <= 0) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            drain_wake_pipe();
            if (handle_signals()) {
                present();
            }
        }
    }

    [[noreturn]] void hang_up() { end_process(1); }

    int fd_;
    int read_fd_;
    RenderOptions options_;
    Renderer renderer_;
    std::string output_;
    int columns_ = kColumns;
    int rows_ = kRows;
    bool fits_ = true;
    bool repaint_ = true;
    bool notice_shown_ = false;

    std::string input_;
    KeyDecoder decoder_;
    std::deque<std::uint8_t> keys_;
    long escape_since_ = -1;

    bool mouse_available_ = false;
    bool mouse_on_ = false;
    MouseReadings readings_;
    MouseRegisters sensitivity_;

    std::string stdout_text_;
    std::string stderr_text_;
};

}  // namespace

Backend* open_terminal_console(std::string& error) {
    // Checked before the terminal is opened, so that it is left exactly as
    // it was.
    const char* term = std::getenv("TERM");
    if (lacks_cursor_addressing(term)) {
        error = std::string("doxview: the terminal \"") + term +
                "\" (TERM) cannot move the cursor; a full-screen terminal is needed";
        return nullptr;
    }
    // One descriptor for writing, which blocks, and one of its own for
    // reading, which never does.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    const int read_fd =
        fd < 0 ? -1 : ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    termios saved{};
    if (fd < 0 || read_fd < 0 || ::tcgetattr(fd, &saved) != 0) {
        error = "doxview: no terminal to run on (cannot open /dev/tty)";
        if (fd >= 0) {
            ::close(fd);
        }
        if (read_fd >= 0) {
            ::close(read_fd);
        }
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = "doxview: cannot set up the terminal";
        return nullptr;
    }
    g_restore.fd = fd;
    g_restore.read_fd = read_fd;
    g_restore.saved = saved;
    g_restore.wake_read = wake[0];
    g_restore.wake_write = wake[1];
    install_signal_handlers();
    static TerminalConsole terminal(fd, read_fd);
    return &terminal;
}

}  // namespace console
