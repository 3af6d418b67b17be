#include "console/printer_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"

namespace {

using console::kPrinterInitialise;
using console::kPrinterIoError;
using console::kPrinterReadStatus;

// A printer that keeps every printout it is handed and answers what the
// test sets; it asks each ShouldCancel once, as a printer that waits does.
class KeptPrinter : public console::Printer {
  public:
    std::uint8_t status(const console::ShouldCancel& should_cancel) override {
        ask(should_cancel);
        return status_answer;
    }
    std::uint8_t initialise(const console::ShouldCancel& should_cancel) override {
        ask(should_cancel);
        return initialise_answer;
    }
    void submit(const console::Printout& printout,
                const console::ShouldCancel& should_cancel) override {
        ask(should_cancel);
        // Keeps its own copy, so a test can still examine the printout after the submission has
        // returned.
        printouts.push_back(printout);
    }

    std::uint8_t status_answer = console::kPrinterReady;
    std::uint8_t initialise_answer = console::kPrinterReady;
    std::vector<console::Printout> printouts;
    // Counts the questions that were answered with yes; one answered with no leaves it unchanged.
    int cancel_questions = 0;

  private:
    void ask(const console::ShouldCancel& should_cancel) {
        // A request may come without a question, so it is tested for being set before it is
        // called.
        if (should_cancel && should_cancel()) {
            ++cancel_questions;
        }
    }
};

class PrinterPortTest : public ::testing::Test {
  protected:
    void SetUp() override { console::install_printer(&printer); }
    // The printer is a member of the fixture and is destroyed with it, so it is uninstalled first
    // and the port keeps no pointer to it.
    void TearDown() override { console::install_printer(nullptr); }
    KeptPrinter printer;
};

TEST(PrinterText, CodePage437BecomesUtf8LinesAndPages) {
    // The line ends here are LF followed by CR. Each pair becomes one \n and the leading CR
    // vanishes, while the tab and the form feed pass through. Bytes DA C4 BF turn into the three
    // box characters and 82 into e acute.
    const std::string stream = "\r\xDA\xC4\xBF caf\x82\n\r\n\r\xB3\tx\n\r\x0C";
    const std::string text = console::printer_text_from_cp437(
        reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
    EXPECT_EQ(text, "\u250C\u2500\u2510 caf\u00E9\n\n\u2502\tx\n\f");
}

// A printer that is not raw gets the reader's code page as UTF-8: the same
// bytes are Cyrillic in code page 866.
TEST(PrinterText, TheReadersCodePageBecomesUtf8) {
    console::select_code_page(866);
    const std::string stream = "\r\xDA\xC4\xBF \x8C\xA8\xE0\n\r\x0C";
    const std::string text = console::printer_text_from_cp437(
        reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
    console::select_code_page(437);
    EXPECT_EQ(text, "\u250C\u2500\u2510 \u041C\u0438\u0440\n\f");
}

TEST(PrinterPortWithoutPrinter, AnswersAsAnAbsentPrinter) {
    console::install_printer(nullptr);
    EXPECT_EQ(console::printer_bios(kPrinterReadStatus), console::kPrinterTimeOut);
    EXPECT_EQ(console::printer_bios(kPrinterInitialise),
              console::kPrinterTimeOut | console::kPrinterIoError);
    // There is no result to compare: with no printer installed, the call only has to return.
    console::printer_printf("%s\n\r\f", "goes nowhere");
}

// The stream between an accepted initialisation and its form feed is one
// printout, handed over whole at the form feed; what is written outside
// one is dropped.
TEST_F(PrinterPortTest, CollectsOnePrintoutUpToItsFormFeed) {
    console::printer_printf("before any initialisation\f");
    // The port hands the printer's refusal back to the caller and opens no printout, so the form
    // feed that follows has nothing to submit.
    printer.initialise_answer = kPrinterIoError;
    EXPECT_EQ(console::printer_bios(kPrinterInitialise), kPrinterIoError);
    console::printer_printf("after a refused initialisation\f");
    EXPECT_TRUE(printer.printouts.empty());

    printer.initialise_answer = console::kPrinterReady;
    EXPECT_EQ(console::printer_bios(kPrinterInitialise), console::kPrinterReady);
    console::printer_printf("dropped by the next initialisation\n\r");
    // A second initialisation before any form feed starts the printout afresh, and the text
    // collected so far never reaches the printer.
    console::printer_bios(kPrinterInitialise);
    console::printer_put(13);
    console::printer_printf("%s\n\r", "line");
    EXPECT_TRUE(printer.printouts.empty()) << "handed over before its form feed";
    // The form feed sits in the middle of one call. It ends the printout and is its last byte; the
    // rest of the same string is dropped, as is the next call with its own form feed.
    console::printer_printf("last\n\r\fafter the form feed");
    console::printer_printf("still after it\f");
    ASSERT_EQ(printer.printouts.size(), 1u);
    EXPECT_EQ(printer.printouts[0].bytes, "\rline\n\rlast\n\r\f");
    EXPECT_FALSE(printer.printouts[0].too_long);
}

TEST_F(PrinterPortTest, PrintoutOverTheLimitIsMarked) {
    console::printer_bios(kPrinterInitialise);
    const std::string line(400, 'x');
    // The loop ends only once written has passed the limit, so the text is too long whatever the
    // limit is, even when it is a multiple of 400.
    for (std::size_t written = 0; written <= console::kLongestPrintout; written += line.size()) {
        console::printer_printf("%s", line.c_str());
    }
    console::printer_put(console::kPrinterFormFeed);
    // An overlong printout is still submitted, cut to the limit and flagged, so the printer can
    // tell it from a complete one.
    ASSERT_EQ(printer.printouts.size(), 1u);
    EXPECT_TRUE(printer.printouts[0].too_long);
    EXPECT_LE(printer.printouts[0].bytes.size(), console::kLongestPrintout);
}

// The caller's question whether to give up a wait reaches the printer in
// every request that may wait: status, initialisation and the submission
// at the form feed.
TEST_F(PrinterPortTest, ShouldCancelReachesThePrinter) {
    const console::ShouldCancel give_up = [] { return true; };
    EXPECT_EQ(console::printer_bios(kPrinterReadStatus, give_up), console::kPrinterReady);
    console::printer_bios(kPrinterInitialise, give_up);
    console::printer_put(console::kPrinterFormFeed, give_up);
    // One yes each for the status, the initialisation and the form feed. This printer only counts
    // the answer and carries on, which is why the status above is still ready and the printout
    // arrives.
    EXPECT_EQ(printer.cancel_questions, 3);
    ASSERT_EQ(printer.printouts.size(), 1u);
    console::printer_bios(kPrinterReadStatus);
    EXPECT_EQ(printer.cancel_questions, 3) << "a request without a question asked one";
}

}  // namespace
