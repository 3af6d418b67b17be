#pragma once

#include <termios.h>

#include <string>

// The controlling terminal, opened for the terminal console.
namespace console {

// One descriptor for writing, which blocks, and one of its own for reading,
// which never does; and the modes the terminal had, to be given back.
struct TerminalDevice {
    int fd = -1;
    int read_fd = -1;
    termios saved{};
};

// Opens /dev/tty; false with `error` set, and nothing left open, when there
// is no terminal.
bool open_terminal_device(TerminalDevice& device, std::string& error);
void close_terminal_device(TerminalDevice& device);

}  // namespace console
