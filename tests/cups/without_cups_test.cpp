#include <gtest/gtest.h>

#include "console/printer_port.h"
#include "cups/printer.h"
#include "tests/support/fixture.h"
#include "viewer/printing.h"

namespace {

class WithoutCupsTest : public testing_support::ConsoleTest {};

// Built without CUPS, the program installs no printer: the port answers
// as a printer that is not there, and F2 says so and sends nothing.
TEST_F(WithoutCupsTest, ThePortHasNoPrinter) {
    ASSERT_EQ(cups::open_printer(), nullptr);
    console::install_printer(cups::open_printer());
    EXPECT_EQ(console::printer_bios(console::kPrinterReadStatus), console::kPrinterTimeOut);
    EXPECT_NE(console::printer_bios(console::kPrinterInitialise) & console::kPrinterIoError, 0);
    console::printer_put('x');  // goes nowhere, and does not fail
    console::printer_put(console::kPrinterFormFeed);

    load_document({"a line"});
    viewer::print_document(document);
    EXPECT_EQ(machine.delays, std::vector<int>{1500});
    EXPECT_TRUE(machine.printer_calls.empty());
    EXPECT_TRUE(machine.printer_bytes.empty());
}

}  // namespace
