#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/mouse_readings.h"
#include "console/printer_port.h"

namespace console {

// Thrown by the virtual console's end_process: a test catches it and reads the
// exit status, and the test runner goes on.
struct ProcessEnded {
    int status;
};

// Thrown when a read would wait for a key that the test never queued: a
// program that waits forever fails its test instead of hanging it.
struct InputExhausted : std::runtime_error {
    InputExhausted() : std::runtime_error("virtual console: no key queued") {}
};

// A scripted mouse driver reading: the motion counters since the last read.
struct MouseReading {
    std::int16_t horizontal = 0;
    std::int16_t vertical = 0;
};

// The headless machine for tests. Keys come from a queue that the test fills;
// everything the program sends out is recorded. Time is virtual: delays are
// recorded and return at once. It is also the printer that tests install
// behind the printer port, recording what reaches it, and the scripted mouse
// driver behind interrupt 33h (install_backend below puts both in place).
class VirtualConsole : public Backend, public MouseDriver, public Printer {
  public:
    VirtualConsole();

    // Queues keys in BIOS form: ordinary bytes, or extended keys as 0, scan.
    void type(const std::string& bytes);
    void type_byte(std::uint8_t byte);
    void type_extended(std::uint8_t scan_code);

    // One cell of the screen.
    std::uint8_t attribute_at(int column, int row) const;
    std::uint8_t character_at(int column, int row) const;

    // The face. A key taken when none is queued throws InputExhausted, as
    // does a wait for input that can never come.
    void present(const Frame& frame) override;
    void rectangle_moved(const Frame& before, const RectangleMove& move) override;
    void bell() override;
    void hold_output(OutputStream stream, const char* bytes, std::size_t count) override;
    [[noreturn]] void end(const Frame& last, int status) override;
    int next_key(bool take) override;
    bool take_mouse_report(MouseReport& report) override;
    void wait_for_input(bool pointer_too) override;
    void sleep(int milliseconds) override;
    bool has_pointer() override;

    // The printer.
    std::uint8_t status(const ShouldCancel& should_cancel) override;
    std::uint8_t initialise(const ShouldCancel& should_cancel) override;
    void submit(const Printout& printout, const ShouldCancel& should_cancel) override;

    // The mouse driver.
    InterruptVector read_vector() override;
    MouseRegisters call(const MouseRegisters& in) override;

    // Keyboard.
    std::deque<std::uint8_t> keys;
    // Called each time the program asks whether a key is waiting, before the
    // queue is looked at, so a test can let keys arrive "during" a job.
    std::function<void(VirtualConsole&)> on_key_check;

    // Recorded output. What the program announced reaches the face with the
    // frames: each message box's text, each first line on show.
    int bells = 0;
    int presents = 0;
    std::vector<std::string> message_boxes;
    std::vector<int> top_lines;
    std::vector<int> delays;
    std::string stdout_bytes;
    std::string stderr_bytes;
    struct Move {
        int left, top, right, bottom, new_left, new_top;
    };
    std::vector<Move> moves;

    // Printer: each BIOS call that reaches it is recorded as its function
    // number, and the status bytes returned come from the two answers below;
    // the printouts handed over are recorded one after another.
    std::uint8_t printer_status = kPrinterSelected | kPrinterNotBusy;
    std::uint8_t printer_status_after_initialise = kPrinterSelected | kPrinterNotBusy;
    std::vector<int> printer_calls;
    std::vector<std::uint8_t> printer_bytes;

    // Mouse: the vector and, behind it, a scripted driver that answers
    // function 0 with `driver_reset_answer` and function 11 with the scripted
    // readings; once they run out, and for every other function, the
    // console's own driver answers from the reported readings.
    InterruptVector vector{};
    std::int16_t driver_reset_answer = 0;
    std::deque<MouseReading> mouse_readings;
    // Reports as a terminal sends them, handed to the core as every face's
    // reports are, and there turned into the console driver's readings.
    void report_mouse(const std::vector<MouseReport>& reports);
    std::deque<MouseReport> reports;
    std::vector<MouseRegisters> mouse_calls;
    int vector_reads = 0;

    // Installs a working driver: a non-zero vector at a handler that is not
    // a lone IRET, and function 0 answering "installed".
    void install_mouse_driver();
};

// Makes `machine` the face, and its scripted driver the mouse driver, for
// every console operation (see console::install_backend).
void install_backend(VirtualConsole* machine);

}  // namespace console
