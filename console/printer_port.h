#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "format/control_codes.h"

// The first printer port as the BIOS shows it (interrupt 17h, functions 1
// and 2) and the standard printer stream, over a printer that the program
// installs beside the console's face: the user's print queue, the page's
// print dialog, or a test's recorder. The port collects the stream from the
// initialisation up to the form feed that ends a printout and hands the
// printer the whole printout at once, so a printer only ever sees complete
// printouts.
namespace console {

// Printer BIOS functions and status bits.
constexpr int kPrinterInitialise = 1;
constexpr int kPrinterReadStatus = 2;
constexpr std::uint8_t kPrinterTimeOut = 1;
constexpr std::uint8_t kPrinterIoError = 8;
constexpr std::uint8_t kPrinterSelected = 16;
constexpr std::uint8_t kPrinterOutOfPaper = 32;
constexpr std::uint8_t kPrinterAcknowledge = 64;
constexpr std::uint8_t kPrinterNotBusy = 128;

// A printer that answers: selected and not busy, with no fault bits.
constexpr std::uint8_t kPrinterReady = kPrinterSelected | kPrinterNotBusy;
// What the port answers with no printer behind it: the printer does not
// answer, and the initialisation cannot start a printout either.
constexpr std::uint8_t kPrinterAbsent = kPrinterTimeOut;
constexpr std::uint8_t kPrinterAbsentAfterInitialise = kPrinterTimeOut | kPrinterIoError;

// The byte that ends a printout and ejects its last page.
constexpr std::uint8_t kPrinterFormFeed = format::kFormFeed;
// The longest printout the port collects; the built-in document gives
// about 31 KB.
constexpr std::size_t kLongestPrintout = std::size_t{1} << 20;

// Asked, again and again, while a printer waits on its device or server:
// true gives the wait up, which then ends as one that ran out of time. A
// printer asks it at least every 50 ms of a wait and never again once it has
// said true. Empty: the wait is never given up.
using ShouldCancel = std::function<bool()>;

// One printout as the port collected it: the code page's bytes as the program
// wrote them, from the first after the initialisation through the form feed
// that ends it.
struct Printout {
    std::string bytes;
    // More than kLongestPrintout bytes were written: `bytes` holds only the
    // start, and the printer must not print it.
    bool too_long = false;
};

// What stands behind the port. Each call waits at most 5 seconds, however
// the device or server behaves, and less when `should_cancel` says so.
class Printer {
  public:
    virtual ~Printer() = default;

    // Function 2, read status: the status byte. The first one asked after a
    // printout was handed over says how that went (ready when the printer
    // took it, time-out when it did not answer in time or the wait was given
    // up, I/O error for any other failure).
    virtual std::uint8_t status(const ShouldCancel& should_cancel) = 0;
    // Function 1, initialise: readies the printer for a printout and answers
    // the status byte after it. Without the I/O error bit a printout may
    // follow, and the port collects it.
    virtual std::uint8_t initialise(const ShouldCancel& should_cancel) = 0;
    // Takes a complete printout. A printout that is not taken in time, or
    // whose wait is given up, prints nothing.
    virtual void submit(const Printout& printout, const ShouldCancel& should_cancel) = 0;
};

// Makes `printer` the one behind the port, or none (null), and drops the
// printout being collected.
void install_printer(Printer* printer);

// The BIOS printer functions for printer 0: the printer's answer, or
// kPrinterAbsent (kPrinterAbsentAfterInitialise) with none installed. An
// initialisation starts a new printout and drops one that was never ended.
std::uint8_t printer_bios(int function, const ShouldCancel& should_cancel = {});
// The standard printer stream. Bytes written while no printout is open are
// dropped; the form feed that ends a printout hands it to the printer, and
// `should_cancel` is asked while the printer takes it. Bytes after that
// form feed in the same formatted text belong to no printout.
void printer_put(std::uint8_t byte, const ShouldCancel& should_cancel = {});
int printer_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The printer stream's bytes as plain text, for a printer that lays text
// out itself: the console's code page's characters in UTF-8 (a raw queue
// gets the bytes themselves), line feed as the line end,
// carriage returns dropped (every line ends 10 13, and the printout starts
// with 13), form feed and tab kept.
std::string printer_text_from_cp437(const std::uint8_t* bytes, std::size_t count);

}  // namespace console
