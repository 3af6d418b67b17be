#pragma once

#include <string>

#include "console/terminal/terminal_device.h"

// Giving the terminal back, by whatever way the program ends: a signal, a
// crash, an uncaught exception, exit() or a suspension with Ctrl-Z. The
// handlers only note a resize or a return from a suspension, and wake the
// terminal console's wait through a pipe; the console acts on the notes.
namespace console {

// Sent when the program leaves the screen: mouse reporting off (each mode
// on its own, as some terminals ignore a combined list), then bracketed
// paste off, scroll region reset, colours reset, autowrap and cursor back
// on, and the normal screen back.
constexpr char kMouseOffBytes[] = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
constexpr char kLeaveBytes[] = "\x1b[?2004l\x1b[r\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Makes `device` the terminal to give back and installs the handlers (once);
// false with `error` set when the wake pipe cannot be made.
bool prepare_restore(const TerminalDevice& device, std::string& error);

// The terminal has been taken (raw mode, the program's screen): from now on
// every way out gives it back, once.
void mark_terminal_taken();
// Whether mouse reporting is on, so that a restore drains the reports still
// on their way.
void mark_mouse_on();
// Claims the restore for the caller, which then gives the terminal back
// itself: false when it has already been given back.
bool claim_restore();

// Reads and drops what the terminal still sends (mouse reports in flight)
// until it has been quiet for a moment.
void drain_input(int fd);

// The notes the handlers leave: each is cleared as it is taken.
bool take_resized();
bool take_continued();
bool signal_noted();

// The descriptor that becomes readable when a handler has left a note, and
// the reading that empties it again.
int wake_descriptor();
void drain_wake_pipe();

}  // namespace console
