#pragma once

#include <signal.h>

namespace files {

// Ignores one signal for as long as it lives, then puts back the action
// there was before. A call that would raise the signal then fails with an
// error the caller can report and recover from: a write to a connection the
// other side closed (SIGPIPE, EPIPE), a file grown past the size limit
// (SIGXFSZ, EFBIG) before the old file could be kept.
class SignalIgnored {
  public:
    explicit SignalIgnored(int signal_number) : signal_number_(signal_number) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(signal_number_, &ignore, &previous_);
    }
    ~SignalIgnored() { ::sigaction(signal_number_, &previous_, nullptr); }
    SignalIgnored(const SignalIgnored&) = delete;
    SignalIgnored& operator=(const SignalIgnored&) = delete;

  private:
    int signal_number_;
    struct sigaction previous_ {};
};

}  // namespace files
