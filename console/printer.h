#pragma once

#include <cstddef>
#include <cstdint>

namespace console {

// The printer behind the terminal console's printer port: its BIOS-style
// status byte for function 2 (read status) or 1 (initialise), and the stream
// that carries the bytes of one print job.
std::uint8_t host_printer_bios(int function);
void host_printer_write(const std::uint8_t* bytes, std::size_t count);
// Ends the job in progress, if any (the whole document has been sent).
void host_printer_finish();

}  // namespace console
