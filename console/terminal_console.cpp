/*
 * Drives the program on a real terminal. Drawing goes into the shared g_screen buffer, and
 * present() turns that buffer into escape sequences and code page 437 glyphs in UTF-8. Input takes
 * the opposite path: fill() appends what the terminal sent to raw_, decode() moves finished keys
 * from there to pending_ as BIOS bytes, and the reading methods take from pending_. Constructing
 * the console takes over the terminal at once; end_process() gives it back, so the settings saved
 * first must last until then.
 */
#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "console/cp437.h"
#include "console/printer.h"

namespace console {

namespace {

// PC colour index to ANSI colour index: the two orders differ by swapping
// the red and blue bits.
int ansi_colour(int pc) {
    // Bit 1 (green) stays, bits 0 and 2 change places: 1 (blue) gives 4, 6 gives 2 | 1 = 3, and 7
    // stays 7.
    return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

class TerminalConsole : public Backend {
  public:
    explicit TerminalConsole(int fd) : fd_(fd) {
        tcgetattr(fd_, &saved_);
        termios raw = saved_;
        // Keys must arrive one by one and unchanged: with ICRNL off Enter stays 13, with IXON off
        // Ctrl-S and Ctrl-Q are ordinary keys, and without ICANON no line end is waited for.
        raw.c_iflag &= static_cast<tcflag_t>(
            ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK));
        raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
        raw.c_cflag |= CS8;
        raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | IEXTEN));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd_, TCSAFLUSH, &raw);
        // Alternate screen, cursor hidden, autowrap off, colours reset, clear.
        send("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J");
    }

    void present() override {
        std::string out;
        // Cursor home, then every row in full.
        out += "\x1b[?25l";
        // No attribute byte equals -1, so the first cell sends its colours; after that only a
        // change does, across row ends too.
        int current = -1;
        for (int row = 0; row < kRows; ++row) {
            out += "\x1b[" + std::to_string(row + 1) + ";1H";
            for (int column = 0; column < kColumns; ++column) {
                const std::uint8_t ch = g_screen[2 * (row * kColumns + column)];
                const std::uint8_t attr = g_screen[2 * (row * kColumns + column) + 1];
                if (attr != current) {
                    // Attribute 0x1E: foreground 14 is bright and gives 90 + 3 = 93, background 1
                    // gives 40 + 4 = 44, so ESC[0;93;44m goes out. The leading 0 clears a blink
                    // left by the cell before.
                    const int fg = attr & 15;
                    const int bg = (attr >> 4) & 7;
                    // SGR: reset, foreground 30-37 or bright 90-97, background 40-47,
                    // and 5 (blink) for attribute bit 7.
                    out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ansi_colour(fg & 7)) +
                           ";" + std::to_string(40 + ansi_colour(bg)) +
                           ((attr & 128) ? ";5m" : "m");
                    current = attr;
                }
                append_utf8(out, cp437_to_unicode(ch));
            }
        }
        const ConsoleState& s = state();
        out += "\x1b[" + std::to_string(s.cursor_row) + ";" + std::to_string(s.cursor_column) + "H";
        if (s.cursor_shape != kCursorHidden) {
            out += "\x1b[?25h";
        }
        send(out);
    }

    void move_rectangle(int left, int top, int right, int bottom, int new_left,
                        int new_top) override {
        copy_rectangle(g_screen, left, top, right, bottom, new_left, new_top);
    }

    void bell() override { send("\a"); }

    std::uint8_t read_byte() override {
        // One fill() may add nothing, as when half an escape sequence came or the key has no BIOS
        // code here, so the wait repeats.
        while (pending_.empty()) {
            fill(-1);
        }
        const std::uint8_t byte = pending_.front();
        pending_.pop_front();
        return byte;
    }

    bool byte_waiting() override {
        if (pending_.empty()) {
            fill(0);
        }
        return !pending_.empty();
    }

    void wait_for_input() override {
        if (pending_.empty()) {
            fill(-1);
        }
    }

    void delay(int milliseconds) override { poll(nullptr, 0, milliseconds); }

    // Held back until end_process(), since stdout may be this same terminal and the text would
    // land in the picture.
    void write_stdout(const char* bytes, std::size_t count) override {
        stdout_text_.append(bytes, count);
    }

    [[noreturn]] void end_process(int status) override {
        // Leave the alternate screen and give back the terminal as it was.
        send("\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l");
        tcsetattr(fd_, TCSAFLUSH, &saved_);
        // What the screen shows at the end stays on the normal screen.
        std::string out;
        int last_row = -1;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                // Rows below the last one with a non-space character are left out, blank rows
                // above it stay; an entirely blank screen leaves -1 and prints no row.
                if (g_screen[2 * (row * kColumns + column)] != ' ') {
                    last_row = row;
                }
            }
        }
        for (int row = 0; row <= last_row; ++row) {
            int end = kColumns;
            while (end > 0 && g_screen[2 * (row * kColumns + end - 1)] == ' ') {
                --end;
            }
            int current = -1;
            for (int column = 0; column < end; ++column) {
                const std::uint8_t ch = g_screen[2 * (row * kColumns + column)];
                const std::uint8_t attr = g_screen[2 * (row * kColumns + column) + 1];
                if (attr != current) {
                    const int fg = attr & 15;
                    const int bg = (attr >> 4) & 7;
                    out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ansi_colour(fg & 7)) +
                           ";" + std::to_string(40 + ansi_colour(bg)) + "m";
                    current = attr;
                }
                append_utf8(out, cp437_to_unicode(ch));
            }
            out += "\x1b[0m\r\n";
        }
        send(out);
        std::fwrite(stdout_text_.data(), 1, stdout_text_.size(), stdout);
        std::fflush(stdout);
        if (!stdout_text_.empty() && isatty(STDOUT_FILENO)) {
            send("\r\n");
        }
        // _Exit runs no destructors or exit handlers and need not flush stdio, hence the fflush
        // above.
        std::_Exit(status);
    }

    std::uint8_t printer_bios(int function) override { return host_printer_bios(function); }
    void printer_write(const std::uint8_t* bytes, std::size_t count) override {
        host_printer_write(bytes, count);
    }

    InterruptVector mouse_vector() override { return {}; }
    MouseRegisters mouse_driver(const MouseRegisters& in) override { return in; }

  private:
    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads what the terminal has sent, waiting up to `timeout` ms (-1: for
    // ever), and turns the usual cursor and function key sequences into
    // BIOS key bytes.
    void fill(int timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout) <= 0) {
            return;
        }
        unsigned char buffer[256];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        // poll reported the descriptor ready, so nothing read means the terminal is gone or
        // failing: the program ends here, from inside whatever method asked for input.
        if (n <= 0) {
            end_process(0);
        }
        raw_.insert(raw_.end(), buffer, buffer + n);
        decode();
    }

    void extended(std::uint8_t scan) {
        pending_.push_back(0);
        pending_.push_back(scan);
    }

    void decode() {
        while (!raw_.empty()) {
            const std::uint8_t b = raw_.front();
            // An ESC with nothing behind it in the buffer counts as the Esc key itself.
            if (b != 0x1b || raw_.size() == 1) {
                raw_.pop_front();
                pending_.push_back(b == 127 ? 8 : (b == 10 ? 13 : b));
                continue;
            }
            // ESC [ or ESC O: read to the final byte.
            std::size_t i = 1;
            if (raw_[1] != '[' && raw_[1] != 'O') {
                // Only the ESC is consumed; the next byte goes round the loop as a key of its own,
                // so ESC x gives 27, then 120.
                raw_.pop_front();
                pending_.push_back(27);
                continue;
            }
            ++i;
            std::string body;
            while (i < raw_.size() && raw_[i] >= 0x20 && raw_[i] < 0x40) {
                body.push_back(static_cast<char>(raw_[i]));
                ++i;
            }
            if (i >= raw_.size()) {
                // The final byte has not come yet: raw_ keeps the whole sequence, and the next
                // fill() starts decoding it from its ESC again.
                return;
            }
            const char final_byte = static_cast<char>(raw_[i]);
            raw_.erase(raw_.begin(), raw_.begin() + static_cast<long>(i) + 1);
            if (final_byte == '~') {
                // atoi stops at the first non-digit, so the modifier in 5;2 is ignored and
                // ESC[5;2~ gives 0, 73 as ESC[5~ does. Numbers outside the ranges below give no
                // key.
                const int n = std::atoi(body.c_str());
                const int scans[] = {0, 71, 82, 83, 79, 73, 81, 71, 79};
                if (n >= 1 && n <= 8) {
                    extended(static_cast<std::uint8_t>(scans[n]));
                } else if (n >= 11 && n <= 15) {
                    // 11 to 15 become 59 to 63 and 17 to 21 become 64 to 68: the terminal's
                    // numbers skip 16, the scan codes do not.
                    extended(static_cast<std::uint8_t>(59 + n - 11));
                } else if (n >= 17 && n <= 21) {
                    extended(static_cast<std::uint8_t>(64 + n - 17));
                }
                continue;
            }
            // The body is ignored here, so ESC[1;5A is the same key as ESC[A or ESC O A.
            switch (final_byte) {
                case 'A':
                    extended(72);
                    break;
                case 'B':
                    extended(80);
                    break;
                case 'C':
                    extended(77);
                    break;
                case 'D':
                    extended(75);
                    break;
                case 'H':
                    extended(71);
                    break;
                case 'F':
                    extended(79);
                    break;
                case 'P':
                    extended(59);
                    break;
                case 'Q':
                    extended(60);
                    break;
                case 'R':
                    extended(61);
                    break;
                case 'S':
                    extended(62);
                    break;
                default:
                    break;
            }
        }
    }

    int fd_;
    termios saved_{};
    std::deque<std::uint8_t> raw_;
    std::deque<std::uint8_t> pending_;
    std::string stdout_text_;
};

}  // namespace

Backend* open_terminal_console(std::string& error) {
    // /dev/tty is the controlling terminal even when stdin and stdout are redirected.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = "doxview: no terminal to run on (cannot open /dev/tty)";
        return nullptr;
    }
    return new TerminalConsole(fd);
}

}  // namespace console
