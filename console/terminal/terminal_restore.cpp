#include "console/terminal/terminal_restore.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>

#include "files/files.h"

namespace console {

namespace {

// After mouse reporting is switched off, reports already on their way are
// read and dropped for at most this long, in steps of the shorter time.
constexpr int kDrainMilliseconds = 100;
constexpr int kDrainQuietMilliseconds = 20;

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

// Every signal whose default action ends the process gives the terminal
// back first. Those that come of a fault in the program itself (and SIGSYS,
// SIGTRAP, which a sandbox or a debugger sends at one) may find the stack
// used up: their handler runs on a stack of its own. The real-time signals,
// which end the process too, are taken beside the others.
constexpr int kFaultSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
constexpr int kEndingSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,    SIGPIPE,
                                  SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,    SIGSTKFLT};

TerminalRestore g_restore;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
std::terminate_handler g_previous_terminate = nullptr;

// Everything from here to the handlers is async-signal-safe: write, read,
// poll, tcsetattr, sigaction, sigprocmask, raise.
void write_bytes(const char* bytes, std::size_t count) {
    files::write_all(g_restore.fd, std::string_view(bytes, count));
}

void restore_terminal() {
    if (g_restore.restored.exchange(true)) {
        return;
    }
    const int saved_errno = errno;
    write_bytes(kMouseOffBytes, sizeof kMouseOffBytes - 1);
    write_bytes(kLeaveBytes, sizeof kLeaveBytes - 1);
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
    files::remove_temporary_files();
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
    files::remove_temporary_files();
    if (g_previous_terminate != nullptr) {
        g_previous_terminate();
    }
    std::abort();
}

void on_exit() {
    restore_terminal();
    files::remove_temporary_files();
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
    for (const int signal_number : kFaultSignals) {
        set_disposition(signal_number, on_ending_signal, SA_ONSTACK);
    }
    // A signal the parent told us to ignore (nohup, a background job of a
    // shell without job control, a SIGALRM ignored by the caller) stays
    // ignored.
    const auto take_unless_ignored = [](int signal_number) {
        struct sigaction previous {};
        ::sigaction(signal_number, nullptr, &previous);
        if (previous.sa_handler != SIG_IGN) {
            set_disposition(signal_number, on_ending_signal, 0);
        }
    };
    for (const int signal_number : kEndingSignals) {
        take_unless_ignored(signal_number);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        take_unless_ignored(signal_number);
    }
    set_disposition(SIGTSTP, on_suspend, SA_RESTART);
    set_disposition(SIGCONT, on_continue, SA_RESTART);
    set_disposition(SIGWINCH, on_resize, SA_RESTART);
    g_previous_terminate = std::set_terminate(on_terminate);
    std::atexit(on_exit);
}

}  // namespace

bool prepare_restore(const TerminalDevice& device, std::string& error) {
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = "doxview: cannot set up the terminal";
        return false;
    }
    g_restore.fd = device.fd;
    g_restore.read_fd = device.read_fd;
    g_restore.saved = device.saved;
    g_restore.wake_read = wake[0];
    g_restore.wake_write = wake[1];
    install_signal_handlers();
    return true;
}

void mark_terminal_taken() {
    g_restore.restored = false;
}

void mark_mouse_on() {
    g_restore.mouse_on = true;
}

bool claim_restore() {
    return !g_restore.restored.exchange(true);
}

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

bool take_resized() {
    if (g_resized == 0) {
        return false;
    }
    g_resized = 0;
    return true;
}

bool take_continued() {
    if (g_continued == 0) {
        return false;
    }
    g_continued = 0;
    return true;
}

bool signal_noted() {
    return g_resized != 0 || g_continued != 0;
}

int wake_descriptor() {
    return g_restore.wake_read;
}

void drain_wake_pipe() {
    char buffer[64];
    while (::read(g_restore.wake_read, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace console
