#include "viewer/printing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/program_state.h"
#include "console/console.h"
#include "screen/saved.h"
#include "tests/support/fixture.h"

namespace {

using console::kPrinterAcknowledge;
using console::kPrinterInitialise;
using console::kPrinterIoError;
using console::kPrinterNotBusy;
using console::kPrinterOutOfPaper;
using console::kPrinterReadStatus;
using console::kPrinterSelected;
using console::kPrinterTimeOut;

constexpr std::uint8_t kReady = kPrinterSelected | kPrinterNotBusy;

// A few lines with what a printout must carry unchanged: box drawing, an
// empty line, a full-width line.
const std::vector<std::string> kLines = {
    "\xDA\xC4\xC4\xBF Chapter 1", "",
    "\xB3 Where is the lantern?", std::string(console::kColumns, 'x'),
    "\xC0\xC4\xC4\xD9",
};

// The bytes a run that prints `lines` sends: 13, each line with 10 13, 12.
std::vector<std::uint8_t> printout(const std::vector<std::string>& lines) {
    std::vector<std::uint8_t> bytes{13};
    for (const std::string& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.push_back(10);
        bytes.push_back(13);
    }
    bytes.push_back(12);
    return bytes;
}

std::vector<std::string> first_lines(std::size_t count) {
    return {kLines.begin(), kLines.begin() + static_cast<long>(count)};
}

std::vector<std::uint8_t> screen_now() {
    return {console::g_screen, console::g_screen + sizeof console::g_screen};
}

// Something on every cell, so that a popup that is not taken away shows.
void fill_screen() {
    for (int cell = 0; cell < console::kCells; ++cell) {
        console::g_screen[2 * cell] = static_cast<std::uint8_t>('a' + cell % 26);
        console::g_screen[2 * cell + 1] = static_cast<std::uint8_t>(0x1E + cell % 3);
    }
}

class PrintingTest : public testing_support::ConsoleTest {
  protected:
    // A new machine for the next case of a table.
    void restart() {
        machine = console::VirtualConsole();
        SetUp();
    }
};

TEST_F(PrintingTest, ReadyTestReadsStatusThenInitialises) {
    struct Case {
        std::uint8_t status;
        std::uint8_t after_initialise;
        bool ready;
        std::vector<int> calls;
    };
    const Case cases[] = {
        {kReady, kReady, true, {kPrinterReadStatus, kPrinterInitialise}},
        {kPrinterTimeOut, kReady, false, {kPrinterReadStatus}},
        {kPrinterIoError, kReady, false, {kPrinterReadStatus}},
        {kPrinterOutOfPaper, kReady, false, {kPrinterReadStatus}},
        {kPrinterTimeOut | kPrinterSelected, kReady, false, {kPrinterReadStatus}},
        // Bits 2, 4, 16, 64 and 128 are not looked at.
        {0, 0, true, {kPrinterReadStatus, kPrinterInitialise}},
        {2 | 4 | kPrinterAcknowledge, kReady, true, {kPrinterReadStatus, kPrinterInitialise}},
        // After the initialisation only the I/O error counts.
        {kReady, kPrinterIoError, false, {kPrinterReadStatus, kPrinterInitialise}},
        {kReady,
         kPrinterTimeOut | kPrinterOutOfPaper,
         true,
         {kPrinterReadStatus, kPrinterInitialise}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("status " + std::to_string(c.status) + ", after initialise " +
                     std::to_string(c.after_initialise));
        machine.printer_calls.clear();
        machine.printer_status = c.status;
        machine.printer_status_after_initialise = c.after_initialise;
        EXPECT_EQ(viewer::printer_ready_test(), c.ready);
        EXPECT_EQ(machine.printer_calls, c.calls);
    }
}

TEST_F(PrintingTest, FullRunSendsEveryLineAndShowsTheWindowMeanwhile) {
    load_document(kLines);
    fill_screen();
    const std::vector<std::uint8_t> before = screen_now();
    std::vector<std::string> rows_during;
    std::vector<std::string> attributes_during;
    machine.on_key_check = [&](console::VirtualConsole&) {
        if (rows_during.empty()) {
            for (int row = 11; row <= 13; ++row) {
                rows_during.push_back(text(row, 21, 59));
                attributes_during.push_back(attributes(row, 21, 59));
            }
        }
    };
    viewer::print_document(document);

    EXPECT_EQ(machine.printer_bytes, printout(kLines));
    // The status is read once more after the printout, and shows no fault.
    EXPECT_EQ(machine.printer_calls,
              (std::vector<int>{kPrinterReadStatus, kPrinterInitialise, kPrinterReadStatus}));
    EXPECT_TRUE(machine.delays.empty()) << "a message was shown";
    // 2 bytes plus each line and its 10 13.
    std::size_t expected_size = 2;
    for (const std::string& line : kLines) {
        expected_size += line.size() + 2;
    }
    EXPECT_EQ(machine.printer_bytes.size(), expected_size);
    EXPECT_TRUE(screen_now() == before) << "the screen is not as it was";
    EXPECT_FALSE(screen::slot_in_use(1));

    ASSERT_EQ(rows_during.size(), 3u);
    std::string upper_bevel;
    for (int i = 0; i < 39; ++i) {
        upper_bevel += "\u2580";  // 223, the upper half block
    }
    EXPECT_EQ(rows_during[0], upper_bevel);
    EXPECT_EQ(rows_during[1], "  Now Printing... Press [^X] to Abort  ");
    EXPECT_EQ(attributes_during[1], repeat_attribute(0x70, 39));
    // The cells beside the window are untouched.
    EXPECT_EQ(machine.character_at(20, 12), before[2 * (11 * console::kColumns + 19)]);
    EXPECT_EQ(machine.character_at(60, 12), before[2 * (11 * console::kColumns + 59)]);
}

TEST_F(PrintingTest, ControlXStopsAfterTheLineBeingSent) {
    for (const std::size_t line : {std::size_t{0}, std::size_t{2}, kLines.size() - 1}) {
        SCOPED_TRACE("Ctrl-X during line " + std::to_string(line));
        restart();
        load_document(kLines);
        int checks = 0;
        // The check after line k is the (k + 1)th.
        machine.on_key_check = [&](console::VirtualConsole& console) {
            if (++checks == static_cast<int>(line) + 1) {
                console.type_byte(24);
            }
        };
        viewer::print_document(document);
        EXPECT_EQ(machine.printer_bytes, printout(first_lines(line + 1)));
        EXPECT_TRUE(machine.keys.empty());
        EXPECT_EQ(checks, static_cast<int>(line) + 1);
    }
}

TEST_F(PrintingTest, OtherKeysAreConsumedOneBytePerLineEnd) {
    load_document(first_lines(2));
    machine.type("abc");
    viewer::print_document(document);
    EXPECT_EQ(machine.printer_bytes, printout(first_lines(2)));
    // Two line ends took two bytes; the third is left for the viewer.
    EXPECT_EQ(machine.keys, (std::deque<std::uint8_t>{'c'}));
}

TEST_F(PrintingTest, ExtendedKeyIsReadAsTwoBytesAndScanCode24Stops) {
    load_document(kLines);
    machine.type_extended(24);  // Alt+O
    viewer::print_document(document);
    // 0 at the end of line 0, 24 at the end of line 1.
    EXPECT_EQ(machine.printer_bytes, printout(first_lines(2)));
    EXPECT_TRUE(machine.keys.empty());

    restart();
    load_document(kLines);
    machine.type_extended(72);  // Up: both bytes dropped, the run goes on
    viewer::print_document(document);
    EXPECT_EQ(machine.printer_bytes, printout(kLines));
    EXPECT_TRUE(machine.keys.empty());
}

TEST_F(PrintingTest, EmptyDocumentSendsCarriageReturnAndFormFeed) {
    load_document({});
    viewer::print_document(document);
    EXPECT_EQ(machine.printer_bytes, (std::vector<std::uint8_t>{13, 12}));
}

// Documents past every 16-bit line limit, as line tables: every line goes
// out, the last one included. The lines are short (their numbers), so that
// the printouts stay within the longest one the printer port collects.
TEST_F(PrintingTest, LongDocumentsPrintEveryLine) {
    for (const int count : {32767, 32768, 65536}) {
        SCOPED_TRACE(testing::Message() << count << " lines");
        restart();
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            lines.push_back(i % 7 == 3 ? std::string() : std::to_string(i));
        }
        load_line_table(lines);
        viewer::print_document(document);
        EXPECT_TRUE(machine.printer_bytes == printout(lines)) << "the printout differs";
    }
}

// A console that shows what the message box puts up while it waits.
class WatchedConsole : public console::VirtualConsole {
  public:
    void sleep(int milliseconds) override {
        for (int row = 11; row <= 13; ++row) {
            std::string cells;
            for (int column = 28; column <= 51; ++column) {
                cells += static_cast<char>(character_at(column, row));
            }
            rows_during_delay.push_back(cells);
        }
        text_attribute = attribute_at(29, 12);
        VirtualConsole::sleep(milliseconds);
    }
    std::vector<std::string> rows_during_delay;
    std::uint8_t text_attribute = 0;
};

TEST_F(PrintingTest, NotReadyShowsTheMessageAndSendsNothing) {
    for (const std::uint8_t status : {kPrinterTimeOut, kPrinterIoError, kPrinterOutOfPaper}) {
        SCOPED_TRACE("status " + std::to_string(status));
        WatchedConsole watched;
        console::install_backend(&watched);
        console::install_printer(&watched);
        app::reset_program_state();
        load_document(kLines);
        fill_screen();
        const std::vector<std::uint8_t> before = screen_now();
        watched.printer_status = status;
        viewer::print_document(document);

        EXPECT_TRUE(watched.printer_bytes.empty());
        EXPECT_EQ(watched.printer_calls, std::vector<int>{kPrinterReadStatus});
        EXPECT_EQ(watched.delays, std::vector<int>{1500});
        EXPECT_EQ(watched.bells, 1);
        EXPECT_TRUE(screen_now() == before) << "the screen is not as it was";
        ASSERT_EQ(watched.rows_during_delay.size(), 3u);
        // Columns 28 and 51 are the saved frame; the text is on 29 to 50.
        EXPECT_EQ(watched.rows_during_delay[1].substr(1, 22), "  Printer not ready!  ");
        EXPECT_EQ(watched.rows_during_delay[0].substr(1, 22), std::string(22, '\xDF'));
        EXPECT_EQ(watched.rows_during_delay[2].substr(1, 22), std::string(22, '\xDC'));
        EXPECT_EQ(watched.text_attribute, 0x70);
        console::install_backend(&machine);
        console::install_printer(&machine);
    }

    // Ready at first, but the initialisation reports an I/O error.
    machine.printer_status_after_initialise = kPrinterIoError;
    load_document(kLines);
    viewer::print_document(document);
    EXPECT_TRUE(machine.printer_bytes.empty());
    EXPECT_EQ(machine.delays, std::vector<int>{1500});
}

// A printer that takes the whole printout at its form feed (as the host's
// print queue does) may fail it there: its status read after the printout
// shows the fault, and the reader is told, as when it is not ready at all.
class FailingPrinterConsole : public WatchedConsole {
  public:
    std::uint8_t status(const console::ShouldCancel& should_cancel) override {
        const bool after_printout = !printer_bytes.empty() && printer_bytes.back() == 12;
        const std::uint8_t status = VirtualConsole::status(should_cancel);
        return after_printout ? fault : status;
    }
    std::uint8_t fault = 0;
};

TEST_F(PrintingTest, FaultAfterThePrintoutShowsTheMessage) {
    for (const std::uint8_t fault : {kPrinterTimeOut, kPrinterIoError, kPrinterOutOfPaper}) {
        SCOPED_TRACE("status after the printout " + std::to_string(fault));
        FailingPrinterConsole failing;
        failing.fault = fault;
        console::install_backend(&failing);
        console::install_printer(&failing);
        app::reset_program_state();
        load_document(kLines);
        fill_screen();
        const std::vector<std::uint8_t> before = screen_now();
        viewer::print_document(document);

        EXPECT_EQ(failing.printer_bytes, printout(kLines));
        EXPECT_EQ(failing.printer_calls,
                  (std::vector<int>{kPrinterReadStatus, kPrinterInitialise, kPrinterReadStatus}));
        EXPECT_EQ(failing.delays, std::vector<int>{1500});
        EXPECT_EQ(failing.bells, 1);
        ASSERT_EQ(failing.rows_during_delay.size(), 3u);
        EXPECT_EQ(failing.rows_during_delay[1].substr(1, 22), "  Printer not ready!  ");
        EXPECT_TRUE(screen_now() == before) << "the screen is not as it was";
        EXPECT_FALSE(screen::slot_in_use(1));
        console::install_backend(&machine);
        console::install_printer(&machine);
    }
}

// A document block laid out by hand whose index names its few lines again
// and again, `repeats[i]` times for line i: a printout of a megabyte from a
// block that 16-bit offsets still reach, the layout format/document_block.h
// describes.
std::vector<std::uint8_t> repeating_block(const std::vector<std::string>& lines,
                                          const std::vector<int>& repeats) {
    std::vector<std::uint8_t> block(6);
    std::vector<std::uint32_t> starts;
    for (const std::string& line : lines) {
        starts.push_back(static_cast<std::uint32_t>(block.size()));
        block.insert(block.end(), line.begin(), line.end());
        block.push_back(0);
    }
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            block[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put(0, static_cast<std::uint32_t>(block.size()), 4);
    std::uint32_t count = 0;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        for (int i = 0; i < repeats[line]; ++i, ++count) {
            block.resize(block.size() + 4);
            put(block.size() - 4, starts[line], 4);
        }
    }
    put(4, count, 2);
    return block;
}

// The print queue takes a printout of up to console::kLongestPrintout
// bytes; a document whose printout is longer is refused with a message box
// before the printer is asked anything, and a printout of exactly the
// limit prints.
TEST_F(PrintingTest, DocumentOverThePrintLimitIsRefusedBeforeThePrinterIsAsked) {
    // A full-width line 12,787 times and one more: 2 + 12,787 * 82 + the
    // last line and its 2 bytes.
    constexpr int kRepeats = 12787;
    const std::size_t rest = console::kLongestPrintout - 2 - kRepeats * 82 - 2;
    struct Case {
        const char* name;
        std::size_t last_line;
        bool printed;
    };
    const Case cases[] = {
        {"exactly the limit", rest, true},
        {"one byte over", rest + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedConsole watched;
        console::install_backend(&watched);
        console::install_printer(&watched);
        app::reset_program_state();
        const std::vector<std::uint8_t> block = repeating_block(
            {std::string(console::kColumns, 'x'), std::string(c.last_line, 'y')}, {kRepeats, 1});
        document = viewer::document_startup(block.data());
        fill_screen();
        const std::vector<std::uint8_t> before = screen_now();
        viewer::print_document(document);
        if (c.printed) {
            EXPECT_EQ(watched.printer_bytes.size(), console::kLongestPrintout);
            EXPECT_TRUE(watched.delays.empty()) << "a message was shown";
        } else {
            EXPECT_TRUE(watched.printer_calls.empty()) << "the printer was asked";
            EXPECT_TRUE(watched.printer_bytes.empty());
            EXPECT_EQ(watched.delays, std::vector<int>{1500});
            EXPECT_EQ(watched.bells, 1);
            ASSERT_EQ(watched.rows_during_delay.size(), 3u);
            EXPECT_EQ(watched.rows_during_delay[1].substr(1, 22), "  Too long to print!  ");
            EXPECT_EQ(watched.text_attribute, 0x70);
        }
        EXPECT_TRUE(screen_now() == before) << "the screen is not as it was";
        console::install_backend(&machine);
        console::install_printer(&machine);
    }
}

// A printer that keeps the program waiting in one of its calls, as a print
// server that is slow or gone does: it asks should_cancel every 10 ms for up
// to a second, and a wait that is given up or runs out ends as a time-out
// (a printout not taken makes the next status a time-out).
class WaitingPrinterConsole : public WatchedConsole {
  public:
    enum class Call { kNone, kStatus, kSubmit };

    std::uint8_t status(const console::ShouldCancel& should_cancel) override {
        const std::uint8_t answer = VirtualConsole::status(should_cancel);
        if (printout_failed) {
            printout_failed = false;
            return kPrinterTimeOut;
        }
        return waits_in == Call::kStatus && !wait(should_cancel) ? kPrinterTimeOut : answer;
    }
    void submit(const console::Printout& printout,
                const console::ShouldCancel& should_cancel) override {
        if (waits_in == Call::kSubmit && !wait(should_cancel)) {
            printout_failed = true;
            return;
        }
        VirtualConsole::submit(printout, should_cancel);
    }

    // True when the wait ended by itself, with the printer answering.
    bool wait(const console::ShouldCancel& should_cancel) {
        waiting = true;
        bool answered = false;
        for (int step = 0; step < 100 && !given_up; ++step) {
            given_up = should_cancel && should_cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        waiting = false;
        waits_in = Call::kNone;
        return answered;
    }

    Call waits_in = Call::kStatus;
    bool waiting = false;
    bool given_up = false;
    bool printout_failed = false;
};

// While the printer keeps the program waiting (the ready test, the handing
// over after the form feed), the printing window shows and Ctrl-X gives the
// wait up: nothing is printed and no message follows, for the reader asked
// for it. A wait that runs out is still a printer that is not ready.
TEST_F(PrintingTest, ControlXGivesUpAWaitOnThePrinter) {
    using Call = WaitingPrinterConsole::Call;
    struct Case {
        const char* name;
        Call waits_in;
        bool control_x;
        std::vector<int> calls;
        std::vector<int> delays;
    };
    const Case cases[] = {
        {"Ctrl-X in the ready test", Call::kStatus, true, {kPrinterReadStatus}, {}},
        {"Ctrl-X while the printout is handed over",
         Call::kSubmit,
         true,
         {kPrinterReadStatus, kPrinterInitialise, kPrinterReadStatus},
         {}},
        {"no key while the printout is handed over",
         Call::kSubmit,
         false,
         {kPrinterReadStatus, kPrinterInitialise, kPrinterReadStatus},
         {1500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingPrinterConsole waiting;
        waiting.waits_in = c.waits_in;
        console::install_backend(&waiting);
        console::install_printer(&waiting);
        app::reset_program_state();
        load_document(kLines);
        fill_screen();
        const std::vector<std::uint8_t> before = screen_now();
        std::string shown_while_waiting;
        waiting.on_key_check = [&](console::VirtualConsole& console) {
            if (!waiting.waiting || !shown_while_waiting.empty()) {
                return;
            }
            const std::string row = text(12, 21, 59);
            if (row == "  Now Printing... Press [^X] to Abort  ") {
                shown_while_waiting = row;
                if (c.control_x) {
                    console.keys.push_back(24);
                }
            }
        };
        viewer::print_document(document);

        EXPECT_FALSE(shown_while_waiting.empty()) << "no printing window during the wait";
        EXPECT_EQ(waiting.given_up, c.control_x);
        EXPECT_EQ(waiting.printer_calls, c.calls);
        EXPECT_EQ(waiting.delays, c.delays);
        EXPECT_TRUE(waiting.keys.empty());
        EXPECT_TRUE(screen_now() == before) << "the screen is not as it was";
        EXPECT_FALSE(screen::slot_in_use(1));
        console::install_backend(&machine);
        console::install_printer(&machine);
    }
}

}  // namespace
