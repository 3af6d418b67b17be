/*
 * Plays the machine in memory: input comes from queues the owner fills, and output, delays, moves
 * and calls are kept in public members for later inspection. Keys leave the queue in the order
 * they were put in, and running dry throws rather than waits. Drawing still goes through the
 * shared g_screen and reported mouse movements through the shared console::mouse_readings(), both
 * of which live outside the object.
 */
#include "console/virtual/virtual_console.h"

namespace console {

VirtualConsole::VirtualConsole() = default;

void VirtualConsole::type(const std::string& bytes) {
    for (char c : bytes) {
        keys.push_back(static_cast<std::uint8_t>(c));
    }
}

void VirtualConsole::type_byte(std::uint8_t byte) {
    keys.push_back(byte);
}

void VirtualConsole::type_extended(std::uint8_t scan_code) {
    keys.push_back(0);
    keys.push_back(scan_code);
}

std::uint8_t VirtualConsole::attribute_at(int column, int row) const {
    // Cells are two bytes, character then attribute, and positions count from 1: column 3 of row 1
    // has its attribute at 2 * 2 + 1 = 5.
    return g_screen[2 * ((row - 1) * kColumns + (column - 1)) + 1];
}

std::uint8_t VirtualConsole::character_at(int column, int row) const {
    return g_screen[2 * ((row - 1) * kColumns + (column - 1))];
}

void VirtualConsole::present() {
    ++presents;
}

void VirtualConsole::move_rectangle(int left, int top, int right, int bottom, int new_left,
                                    int new_top) {
    moves.push_back({left, top, right, bottom, new_left, new_top});
    copy_rectangle(g_screen, left, top, right, bottom, new_left, new_top);
}

void VirtualConsole::bell() {
    ++bells;
}

std::uint8_t VirtualConsole::read_byte() {
    if (keys.empty()) {
        throw InputExhausted();
    }
    const std::uint8_t byte = keys.front();
    keys.pop_front();
    return byte;
}

bool VirtualConsole::byte_waiting() {
    if (on_key_check) {
        on_key_check(*this);
    }
    return !keys.empty();
}

void VirtualConsole::wait_for_input() {
    // The bare mouse_readings is this object's scripted queue, the qualified one the console's
    // shared readings; either is input enough to end the wait.
    if (keys.empty() && mouse_readings.empty() && console::mouse_readings().runs.empty()) {
        throw InputExhausted();
    }
}

void VirtualConsole::delay(int milliseconds) {
    delays.push_back(milliseconds);
}

void VirtualConsole::write_stdout(const char* bytes, std::size_t count) {
    stdout_bytes.append(bytes, count);
}

void VirtualConsole::write_stderr(const char* bytes, std::size_t count) {
    stderr_bytes.append(bytes, count);
}

void VirtualConsole::end_process(int status) {
    // The exception is what keeps the [[noreturn]] promise: control leaves without the process
    // ending.
    throw ProcessEnded{status};
}

std::uint8_t VirtualConsole::status(const ShouldCancel&) {
    printer_calls.push_back(kPrinterReadStatus);
    return printer_status;
}

std::uint8_t VirtualConsole::initialise(const ShouldCancel&) {
    printer_calls.push_back(kPrinterInitialise);
    return printer_status_after_initialise;
}

void VirtualConsole::submit(const Printout& printout, const ShouldCancel&) {
    printer_bytes.insert(printer_bytes.end(), printout.bytes.begin(), printout.bytes.end());
}

InterruptVector VirtualConsole::mouse_vector() {
    ++vector_reads;
    return vector;
}

bool VirtualConsole::has_mouse() {
    return driver_reset_answer != 0;
}

MouseRegisters VirtualConsole::mouse_driver(const MouseRegisters& in) {
    mouse_calls.push_back(in);
    // Registers an answer does not set go back as they came.
    MouseRegisters out = in;
    switch (in.ax) {
        case 0:
            // Reports a test queued before the reset stand for those a
            // terminal sends after it: they are kept.
            out.ax = driver_reset_answer;
            // bx is the button count, 2, when a driver answers.
            out.bx = driver_reset_answer != 0 ? 2 : 0;
            return out;
        case 11:
            // Each function 11 call uses up one scripted reading, so two calls with one queued get
            // it first and the shared driver's answer second.
            if (!mouse_readings.empty()) {
                out.cx = mouse_readings.front().horizontal;
                out.dx = mouse_readings.front().vertical;
                mouse_readings.pop_front();
                return out;
            }
            return Backend::mouse_driver(in);
        default:
            return Backend::mouse_driver(in);
    }
}

void VirtualConsole::report_mouse(const std::vector<MouseReport>& reports) {
    for (const MouseReport& report : reports) {
        add_mouse_report(console::mouse_readings(), report);
    }
}

void VirtualConsole::install_mouse_driver() {
    vector = InterruptVector{0xC800, 0x0010, 0xEB};
    driver_reset_answer = -1;
}

}  // namespace console
