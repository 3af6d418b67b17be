#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace console {

// The printer behind the terminal console's printer port: the user's default
// print queue (CUPS). Function 2 (read status) reports the queue's state as a
// BIOS status byte; function 1 (initialise) checks the queue again and opens
// a printout, answering I/O error when it cannot. The bytes written are
// collected, and the form feed (byte 12) that closes every printout submits
// them to the server as one job: the whole printout is printed or none of
// it. Each exchange with the server (a status request, an initialisation,
// the submission of a printout) ends within 5 seconds, whatever the server
// does. The status read after a printout reports how its submission
// went: ready when the server took the job, time-out when it did not answer
// in time, I/O error for any other failure. A failed job is cancelled; until
// the server has answered that, it is held (never printed) and the cancel is
// sent again with the next request.
// Bytes written while no printout is open are dropped. Built without CUPS,
// or when libcups cannot be loaded, the port answers as a printer that is
// not there: time-out.
std::uint8_t host_printer_bios(int function);
void host_printer_write(const std::uint8_t* bytes, std::size_t count);
// Drops the printout being collected, if any, unsent: a printout without
// its form feed is not complete.
void host_printer_drop_job();

// The shared library that provides libcups's client functions. It is opened
// (RTLD_NOW | RTLD_LOCAL) on the first printer request, not at start-up, so
// that a run that never prints does not load it; changing the name makes the
// next request load that library instead.
extern const char* g_cups_library_name;

// Whether this build prints through CUPS at all (the library may still turn
// out to be missing when the printer is first used).
bool host_printer_uses_cups();
// Makes the next request find the print server again from CUPS_SERVER and
// the client configuration (libcups remembers them otherwise).
void host_printer_forget_server();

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

// The printer stream's bytes as plain text for a queue with a driver: code
// page 437 characters in UTF-8, line feed as the line end, carriage returns
// dropped (every line ends 10 13, and the printout starts with 13), form
// feed and tab kept.
std::string printer_text_from_cp437(const std::uint8_t* bytes, std::size_t count);

}  // namespace console
