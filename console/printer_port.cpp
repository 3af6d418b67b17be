/*
 * Collects the bytes a program prints into one in-memory printout and passes it to the installed
 * printer at the form feed. Install a printer first, then initialise, then write; the single and
 * formatted writers both go through one routine working on shared port state. A separate converter
 * turns such bytes into UTF-8 text.
 */
#include "console/printer_port.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "format/code_page.h"
#include "format/cp437.h"

namespace console {

namespace {

using format::kCarriageReturn;
using format::kLineFeed;
using format::kTab;

// The port's own state: the printer behind it and the printout being
// collected, open from an initialisation the printer accepted until its
// form feed.
struct Port {
    Printer* printer = nullptr;
    bool open = false;
    Printout printout;
};

// While `open` is true, `printer` is not null: only an initialisation with a printer installed
// opens the port, and installing another closes it.
Port g_port;

void write_stream(const std::uint8_t* bytes, std::size_t count, const ShouldCancel& should_cancel) {
    if (!g_port.open || count == 0) {
        return;
    }
    const void* form_feed = std::memchr(bytes, kPrinterFormFeed, count);
    // The form feed itself is counted in: for the four bytes A, B, 12, C, `taken` is 3.
    const std::size_t taken =
        form_feed == nullptr
            ? count
            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(form_feed) - bytes) + 1;
    Printout& printout = g_port.printout;
    if (printout.bytes.size() + taken > kLongestPrintout) {
        printout.too_long = true;
    } else {
        printout.bytes.append(reinterpret_cast<const char*>(bytes), taken);
    }
    if (form_feed == nullptr) {
        return;
    }
    const Printout finished = std::move(printout);
    // The move leaves `too_long` as it was, so a fresh Printout clears it. The port is already
    // closed and empty when the printer is called.
    printout = Printout{};
    g_port.open = false;
    g_port.printer->submit(finished, should_cancel);
}

}  // namespace

void install_printer(Printer* printer) {
    // The port never deletes the printer, so it must outlive its time here.
    g_port = Port{};
    g_port.printer = printer;
}

std::uint8_t printer_bios(int function, const ShouldCancel& should_cancel) {
    if (function == kPrinterInitialise) {
        g_port.open = false;
        g_port.printout = Printout{};
        if (g_port.printer == nullptr) {
            return kPrinterAbsentAfterInitialise;
        }
        const std::uint8_t status = g_port.printer->initialise(should_cancel);
        // Only the I/O error bit counts: a status of 32 (out of paper) still opens the port.
        g_port.open = (status & kPrinterIoError) == 0;
        return status;
    }
    return g_port.printer != nullptr ? g_port.printer->status(should_cancel) : kPrinterAbsent;
}

void printer_put(std::uint8_t byte, const ShouldCancel& should_cancel) {
    write_stream(&byte, 1, should_cancel);
}

int printer_printf(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length > 0) {
        // vsnprintf returns the untruncated length: for 600 characters, 511 are written to the
        // stream and 600 is returned.
        const std::size_t count = static_cast<std::size_t>(length) < sizeof text
                                      ? static_cast<std::size_t>(length)
                                      : sizeof text - 1;
        write_stream(reinterpret_cast<const std::uint8_t*>(text), count, {});
    }
    return length;
}

std::string printer_text_from_cp437(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte == kCarriageReturn) {
            continue;
        }
        const bool printable_ascii = byte >= 32 && byte < 127;
        if (printable_ascii || byte == kLineFeed || byte == kPrinterFormFeed || byte == kTab) {
            text += static_cast<char>(byte);
        } else {
            format::append_utf8(text, format::code_page_glyph(console::state().code_page, byte));
        }
    }
    return text;
}

}  // namespace console
