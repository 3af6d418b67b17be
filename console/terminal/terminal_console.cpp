#include "console/terminal/terminal_console.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "console/mouse_readings.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/renderer.h"
#include "console/terminal/terminal_abilities.h"
#include "console/terminal/terminal_device.h"
#include "console/terminal/terminal_restore.h"
#include "files/files.h"

namespace console {

namespace {

// How long a lone Esc waits for the rest of a sequence before it counts as
// the Esc key. Terminals send a whole key sequence in one write, so its bytes
// arrive together even over ssh; 30 ms leaves room for a loaded machine while
// staying well under the tenth of a second at which a key starts to feel slow.
constexpr int kEscapeTimeoutMilliseconds = 30;
// Unfinished input longer than this is settled at once instead of waiting.
constexpr std::size_t kMaximumPendingInput = 4096;

// Sent when the program takes the screen: the alternate screen, cursor
// hidden, autowrap off (so that writing the last cell of a row cannot
// scroll), bracketed paste (so that pasted text arrives marked, its Esc and
// control bytes dropped instead of acting as keys), colours reset and the
// screen cleared.
constexpr char kEnterBytes[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[?2004h\x1b[0m\x1b[2J";
// Any-motion mouse tracking, reported in SGR form.
constexpr char kMouseOnBytes[] = "\x1b[?1003h\x1b[?1006h";
constexpr std::uint8_t kEscapeKey = 27;

long monotonic_milliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class TerminalConsole final : public Backend {
  public:
    TerminalConsole(const TerminalDevice& device, const TerminalAbilities& abilities)
        : fd_(device.fd),
          read_fd_(device.read_fd),
          saved_(device.saved),
          options_(abilities.render),
          mouse_available_(abilities.mouse) {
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
            // Another code page draws every cell anew.
            if (options_.code_page != state().code_page) {
                options_.code_page = state().code_page;
                repaint_ = true;
            }
            // A new size, or a short terminal that leaves out the other row
            // now, is drawn anew from a clear terminal.
            const ScreenPlacement placement = place_screen(columns_, rows_, g_screen);
            if (repaint_ || placement != renderer_.placement) {
                reset_renderer(renderer_, options_, placement);
                render_clear(renderer_, output_);
                repaint_ = false;
                // The pointer's next row is counted from there, not from a
                // row of the screen as it was placed before.
                mouse_readings().have_row = false;
            }
            render_frame(renderer_, g_screen, state(), output_);
        }
        flush();
    }

    void move_rectangle(int left, int top, int right, int bottom, int new_left,
                        int new_top) override {
        if (fits_ && !repaint_ && !signal_noted()) {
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
            if (!keys_.empty() || !mouse_readings().runs.empty()) {
                return;
            }
            wait_for_event(escape_wait());
        }
    }

    void delay(int milliseconds) override {
        const long deadline = monotonic_milliseconds() + milliseconds;
        for (long left = milliseconds; left > 0; left = deadline - monotonic_milliseconds()) {
            pollfd p{wake_descriptor(), POLLIN, 0};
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

    [[noreturn]] void end_process(int status) override { leave(status, true); }

    bool has_mouse() override { return mouse_available_; }

    void start_mouse_reports() override {
        if (!mouse_on_) {
            output_ += kMouseOnBytes;
            mouse_on_ = true;
            mark_mouse_on();
        }
    }

    void poll_input() override { pump(); }

  private:
    // Gives the terminal back and ends the process; with `keep_screen` the
    // screen's rows stay on the normal screen.
    [[noreturn]] void leave(int status, bool keep_screen) {
        flush();
        // What the screen shows at the end stays on the normal screen, above
        // the shell's prompt: it goes out in the same write that leaves the
        // program's screen, so that nobody sees the normal screen without it.
        // Then what the program wrote to standard output and standard error
        // goes where the user sent it.
        std::string bytes;
        if (claim_restore()) {
            if (mouse_on_) {
                files::write_all(fd_, kMouseOffBytes);
                drain_input(read_fd_);
            }
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
            bytes = kLeaveBytes;
        }
        if (keep_screen) {
            bytes += render_final_rows(g_screen, options_);
        }
        files::write_all(fd_, bytes);
        files::write_all(STDOUT_FILENO, stdout_text_);
        if (!stdout_text_.empty() && stdout_text_.back() != '\n' && ::isatty(STDOUT_FILENO)) {
            files::write_all(fd_, "\r\n");
        }
        files::write_all(STDERR_FILENO, stderr_text_);
        ::_exit(status);
    }

    // Raw keyboard, the program's screen, mouse reporting if it was on.
    void take_terminal() {
        termios raw = saved_;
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
        mark_terminal_taken();
        ::tcsetattr(fd_, TCSAFLUSH, &raw);
        std::string start = kEnterBytes;
        if (mouse_on_) {
            start += kMouseOnBytes;
        }
        files::write_all(fd_, start);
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
        fits_ = fits_terminal(columns_, rows_);
        repaint_ = true;
        notice_shown_ = false;
    }

    // Acts on what the signal handlers noted: a resize or a return from a
    // suspension both mean a new size and a full repaint.
    bool handle_signals() {
        bool changed = false;
        if (take_continued()) {
            take_terminal();
            changed = true;
        }
        if (take_resized()) {
            // Input that came before the resize is read under the old size:
            // kept if the screen was shown, dropped if the notice was.
            pump();
            query_size();
            changed = true;
        }
        return changed;
    }

    void flush() {
        files::write_all(fd_, output_);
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
        decoder_.code_page = state().code_page;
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
                    add_mouse_report(mouse_readings(), on_screen(report));
                }
            }
        } else {
            leave_from_notice(decoded.keys);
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
        pollfd fds[2] = {{read_fd_, POLLIN, 0}, {wake_descriptor(), POLLIN, 0}};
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

    // A mouse report in screen cells: the pointer stops at the screen's
    // edges, as a PC mouse does at the display's.
    MouseReport on_screen(MouseReport report) const {
        const ScreenPlacement& placement = renderer_.placement;
        report.column = std::clamp(report.column - placement.column_offset, 1, kColumns);
        report.row =
            std::clamp(report.row - placement.row_offset, placement.first_row, placement.last_row);
        return report;
    }

    // q or Esc on the notice of a terminal too small ends the program at
    // once, since none of its screens can be shown.
    void leave_from_notice(const std::vector<std::uint8_t>& keys) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 0) {
                ++i;  // an extended key: its scan code follows
            } else if (keys[i] == 'q' || keys[i] == 'Q' || keys[i] == kEscapeKey) {
                leave(0, false);
            }
        }
    }

    int fd_;
    int read_fd_;
    termios saved_;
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

    std::string stdout_text_;
    std::string stderr_text_;
};

}  // namespace

Backend* open_terminal_console(std::string& error) {
    // Checked before the terminal is opened, so that it is left exactly as
    // it was.
    const TerminalEnvironment environment = current_environment();
    const TerminalAbilities abilities = read_abilities(environment);
    if (abilities.refusal != TerminalRefusal::kNone) {
        error = std::string("doxview: the terminal \"") + environment.term + "\" (TERM) " +
                (abilities.refusal == TerminalRefusal::kNoCursorAddressing
                     ? "cannot move the cursor"
                     : "moves the cursor in a form other than ANSI's") +
                "; a full-screen terminal is needed";
        return nullptr;
    }
    TerminalDevice device;
    if (!open_terminal_device(device, error)) {
        return nullptr;
    }
    if (!prepare_restore(device, error)) {
        close_terminal_device(device);
        return nullptr;
    }
    static TerminalConsole terminal(device, abilities);
    return &terminal;
}

}  // namespace console
