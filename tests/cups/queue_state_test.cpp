/*
 * Checks how three strings about a print queue become the printer port's status byte, and which
 * description counts as a raw queue. One table drives the mapping: each row feeds state, accepting
 * and reasons to a single call and compares the whole byte, so a bit too many fails just as one
 * too few does.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "console/printer_port.h"
#include "cups/printer.h"

namespace {

using console::kPrinterIoError;
using console::kPrinterOutOfPaper;
using console::kPrinterReady;
using console::kPrinterTimeOut;

constexpr std::uint8_t kReady = kPrinterReady;

TEST(PrinterStatus, QueueStateGivesTheStatusByte) {
    struct Case {
        const char* state;
        const char* accepting;
        const char* reasons;
        std::uint8_t status;
    };
    // The three inputs add up: state 5, accepting false or the reason paused is each enough for
    // the I/O error, and the last row expects the bits of all its causes at once. Suffixes count
    // differently by keyword: -warning makes media-empty harmless, while offline still counts with
    // -report.
    const Case cases[] = {
        {"3", "true", "none", kReady},
        {"4", "true", "none", kReady},  // busy with another job: ours waits its turn
        {nullptr, nullptr, nullptr, kReady},
        {"5", "true", "paused", kPrinterIoError},
        {"5", "true", "none", kPrinterIoError},
        {"3", "true", "paused", kPrinterIoError},
        {"3", "false", "none", kPrinterIoError},
        {"3", "true", "media-empty-error", kPrinterOutOfPaper},
        {"3", "true", "media-empty", kPrinterOutOfPaper},
        {"3", "true", "media-needed-error", kPrinterOutOfPaper},
        {"3", "true", "toner-low-warning,media-needed", kPrinterOutOfPaper},
        // A warning or a report does not stop the printer.
        {"3", "true", "media-empty-warning", kReady},
        {"3", "true", "media-low-report,toner-low-warning", kReady},
        {"3", "true", "offline-report", kPrinterTimeOut},
        {"5", "false", "paused,media-empty-error,offline-report",
         kPrinterIoError | kPrinterOutOfPaper | kPrinterTimeOut},
        // Near misses of the keywords that count.
        {"3", "true", "media-emptyish,paused-later,xoffline", kReady},
    };
    // Building a std::string from a null pointer is undefined, and one row passes three nulls.
    auto show = [](const char* value) { return value != nullptr ? std::string(value) : "(none)"; };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + show(c.state) + ", accepting " + show(c.accepting) + ", reasons " +
                     show(c.reasons));
        EXPECT_EQ(cups::printer_status_from_state(c.state, c.accepting, c.reasons), c.status);
    }
}

TEST(PrinterStatus, OnlyTheDriverlessQueueIsRaw) {
    EXPECT_TRUE(cups::is_raw_queue("Local Raw Printer"));
    EXPECT_FALSE(cups::is_raw_queue("Generic PostScript Printer"));
    EXPECT_FALSE(cups::is_raw_queue("IPP Everywhere"));
    EXPECT_FALSE(cups::is_raw_queue(nullptr));
}

}  // namespace
