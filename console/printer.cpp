#include "console/printer.h"

#include "console/console.h"

namespace console {

// Placeholder until printing through the system's printer lands: the port
// answers "time-out", so nothing is ever sent.
std::uint8_t host_printer_bios(int) {
    return kPrinterTimeOut;
}

void host_printer_write(const std::uint8_t*, std::size_t) {}

void host_printer_finish() {}

}  // namespace console
