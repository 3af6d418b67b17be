#pragma once

#include <chrono>
#include <cstdint>

#include "console/printer_port.h"

namespace cups {

// How long the printer waits on the print server, however the time goes
// (connecting, a server that takes a request and never answers, one that
// answers a byte at a time): each status request and initialisation gets
// `exchange`; the submission of a printout gets `submission` in all,
// cancelling the job after a failure included, for which the last
// `cancel_reserve` of it is kept. The screen waits that long at most. The
// values here are the program's; tests that wait a deadline out set theirs
// short.
struct Deadlines {
    std::chrono::milliseconds exchange{5000};
    std::chrono::milliseconds submission{5000};
    std::chrono::milliseconds cancel_reserve{1000};
};

// The printer of a run on a terminal: the user's default print queue
// (CUPS). A status request reports the queue's state as a BIOS status byte;
// an initialisation checks the queue again and readies a printout for it,
// answering I/O error when it cannot. The printout the port hands over at
// its form feed goes to the server as one job: the whole printout is
// printed or none of it. Each exchange with the server (a status request,
// an initialisation, the submission of a printout) ends within its
// deadline, whatever the server does, or sooner when the wait is given up.
// The status read after a printout reports how its submission went: ready
// when the server took the job, time-out when it did not answer in time
// (or the wait was given up), I/O error for any other failure. A failed
// job is cancelled; until the server has answered that, it is held (never
// printed) and the cancel is sent again with the next request. When
// libcups cannot be loaded, it answers as a printer that is not there:
// time-out.
//
// The one printer, which keeps to `deadlines` until the next call; null in
// a build without CUPS, where the port has no printer.
console::Printer* open_printer(const Deadlines& deadlines = {});

// The shared library that provides libcups's client functions. It is opened
// (RTLD_NOW | RTLD_LOCAL) on the first printer request, not at start-up, so
// that a run that never prints does not load it; changing the name makes the
// next request load that library instead.
extern const char* g_library_name;

// Forgets the printout readied and how the last one went, as at the start
// of a run.
void drop_printout();

// Makes the next request find the print server again from CUPS_SERVER and
// the client configuration (libcups remembers them otherwise).
void forget_server();

// The status byte for a queue's state as CUPS reports it: "printer-state"
// (3 idle, 4 processing, 5 stopped), "printer-is-accepting-jobs" ("true" or
// "false") and "printer-state-reasons" (comma-separated keywords). Any may
// be null (not reported).
std::uint8_t printer_status_from_state(const char* state, const char* accepting,
                                       const char* reasons);

// Whether a queue with this "printer-make-and-model" passes bytes to the
// device unchanged (a queue without a driver): such a queue gets the bytes
// as they are, any other gets them as plain UTF-8 text for its filters.
bool is_raw_queue(const char* make_and_model);

}  // namespace cups
