/*
 * Opens the controlling terminal twice and saves its modes; a failed open is undone by the
 * ordinary close routine.
 */
#include "console/terminal/terminal_device.h"

#include <fcntl.h>
#include <unistd.h>

namespace console {

bool open_terminal_device(TerminalDevice& device, std::string& error) {
    device.fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    // Opened again because dup() would share O_NONBLOCK with the writing descriptor.
    device.read_fd =
        device.fd < 0 ? -1 : ::open("/dev/tty", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (device.fd < 0 || device.read_fd < 0 || ::tcgetattr(device.fd, &device.saved) != 0) {
        error = "doxview: no terminal to run on (cannot open /dev/tty)";
        close_terminal_device(device);
        return false;
    }
    return true;
}

void close_terminal_device(TerminalDevice& device) {
    if (device.fd >= 0) {
        ::close(device.fd);
    }
    if (device.read_fd >= 0) {
        ::close(device.read_fd);
    }
    // With -1 here a repeated close does nothing, instead of closing a reused descriptor number.
    device.fd = -1;
    device.read_fd = -1;
}

}  // namespace console
