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

// The longest queue of mouse reports the face keeps for the core: a
// flood of reports (a pasted megabyte of them) while the program reads only
// keys cannot grow memory without limit. More than a driver's readings hold.
constexpr std::size_t kMaximumQueuedReports = 4096;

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

    // A frame is drawn only when the program is about to wait for a key
    // that has not come yet: while keys of a burst wait (2,000 Down keys at
    // once), the frames between them would be overwritten before anyone saw
    // them, so they are left to the frame after the last key.
    void present(const Frame& frame) override {
        handle_signals();
        frame_ = frame;
        frame_due_ = true;
        // Only a read that brought input may have more behind it: after one
        // that found nothing, the next wait's poll() is the one to look.
        if (keys_.empty() && last_read_had_input_) {
            pump();
        }
        if (keys_.empty()) {
            draw();
        }
    }

    // While more keys wait, the move is left to the frame after the last of
    // them, which draws what changed; the move of the last key (or of a key
    // alone) is a scroll.
    void rectangle_moved(const Frame& before, const RectangleMove& move) override {
        if (fits_ && !repaint_ && keys_.empty() && !signal_noted()) {
            render_move(renderer_, before.cells, move.left, move.top, move.right, move.bottom,
                        move.new_left, move.new_top, output_);
        }
    }

    void bell() override { output_ += '\a'; }

    void hold_output(OutputStream stream, const char* bytes, std::size_t count) override {
        (stream == OutputStream::kStandardOutput ? stdout_text_ : stderr_text_)
            .append(bytes, count);
    }

    [[noreturn]] void end(const Frame& last, int status) override {
        frame_ = last;
        leave(status, true);
    }

    int next_key(bool take) override {
        if (keys_.empty()) {
            pump();
        }
        if (keys_.empty()) {
            return -1;
        }
        const std::uint8_t byte = keys_.front();
        if (take) {
            keys_.pop_front();
        }
        return byte;
    }

    // Reports come in with the reads that look for keys, present and wait.
    bool take_mouse_report(MouseReport& report) override {
        if (reports_.empty()) {
            return false;
        }
        report = reports_.front();
        reports_.pop_front();
        return true;
    }

    void wait_for_input(bool /*pointer_too*/) override {
        // Mouse reports end the wait too, even when only keys are awaited:
        // the core takes them in, so that they do not pile up here.
        while (keys_.empty() && reports_.empty()) {
            if (wait_for_event(escape_wait(), watched_descriptor())) {
                return;  // the text being read has more
            }
            pump();
        }
    }

    void sleep(int milliseconds) override {
        draw();
        const long deadline = monotonic_milliseconds() + milliseconds;
        for (long left = milliseconds; left > 0; left = deadline - monotonic_milliseconds()) {
            pollfd p{wake_descriptor(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) > 0) {
                drain_wake_pipe();
                if (handle_signals()) {
                    draw();
                }
            }
        }
    }

    bool has_pointer() override { return mouse_available_; }

    void start_pointer_reports() override {
        if (!mouse_on_) {
            output_ += kMouseOnBytes;
            mouse_on_ = true;
            mark_mouse_on();
        }
    }

  private:
    // Gives the terminal back and ends the process; with `keep_screen` the
    // screen's rows stay on the normal screen.
    [[noreturn]] void leave(int status, bool keep_screen) {
        draw();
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
        if (keep_screen && frame_.cells != nullptr) {
            bytes += render_final_rows(frame_.cells, options_);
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

    // Draws the last frame given, if it has not been drawn, and writes what
    // is waiting for the terminal in one write (none when nothing is).
    void draw() {
        if (frame_due_ && frame_.cells != nullptr) {
            frame_due_ = false;
            render(frame_);
        }
        if (!output_.empty()) {
            files::write_all(fd_, output_);
            output_.clear();
        }
    }

    void render(const Frame& frame) {
        if (!fits_) {
            if (!notice_shown_) {
                output_ += render_size_notice(columns_, rows_);
                notice_shown_ = true;
            }
            return;
        }
        // Another code page draws every cell anew.
        if (options_.code_page != frame.code_page) {
            options_.code_page = frame.code_page;
            repaint_ = true;
        }
        // A new size, or a short terminal that leaves out the other row
        // now, is drawn anew from a clear terminal.
        const ScreenPlacement placement = place_screen(columns_, rows_, frame.cells);
        if (repaint_ || placement != renderer_.placement) {
            reset_renderer(renderer_, options_, placement);
            render_clear(renderer_, output_);
            repaint_ = false;
            // The pointer's next row is counted from there, not from a
            // row of the screen as it was placed before.
            pointer_moved_ = true;
        }
        render_frame(renderer_, frame.cells, frame.cursor, output_);
    }

    // Reads what the terminal has sent, in one read and without waiting,
    // and decodes it. Unread input stays with the terminal until the keys
    // decoded from this read are used up, so a flood of input never piles
    // up here.
    void pump() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
            last_read_had_input_ = n > 0;
            if (n > 0) {
                input_.append(buffer, static_cast<std::size_t>(n));
                break;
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
        // Letters typed as UTF-8 are the code page's bytes in a reader of
        // another code page.
        decoder_.code_page = frame_.code_page;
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
                    if (reports_.size() < kMaximumQueuedReports) {
                        reports_.push_back(on_screen(report));
                    }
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
    // attention (then the screen is shown again), `timeout` ms pass or
    // `watched` (when not -1) has bytes or has ended; true for the last.
    bool wait_for_event(int timeout, int watched = -1) {
        pollfd fds[3] = {
            {read_fd_, POLLIN, 0}, {wake_descriptor(), POLLIN, 0}, {watched, POLLIN, 0}};
        if (::poll(fds, watched >= 0 ? 3 : 2, timeout) <= 0) {
            return false;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            drain_wake_pipe();
            if (handle_signals()) {
                frame_due_ = true;
                draw();
            }
        }
        return watched >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }

    [[noreturn]] void hang_up() { leave(1, true); }

    // A mouse report in screen cells: the pointer stops at the screen's
    // edges, as a PC mouse does at the display's.
    MouseReport on_screen(MouseReport report) {
        report.fresh = pointer_moved_;
        pointer_moved_ = false;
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

    // The last frame given, and whether the terminal has yet to show it.
    Frame frame_;
    bool frame_due_ = false;

    std::string input_;
    KeyDecoder decoder_;
    std::deque<std::uint8_t> keys_;
    std::deque<MouseReport> reports_;
    long escape_since_ = -1;
    bool last_read_had_input_ = false;

    bool mouse_available_ = false;
    bool mouse_on_ = false;
    // The screen moved on the terminal: the next report starts the pointer
    // afresh.
    bool pointer_moved_ = false;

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
