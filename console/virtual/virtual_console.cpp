/*
 * Stands in for screen, keyboard, printer and mouse with queues and records, so a program can run
 * without real devices or real waiting. The caller fills the queues; the overrides take from their
 * front and append what the program does to public members for later inspection. Nothing here
 * blocks: a key read or wait that finds nothing suitable queued throws, and so does the end of the
 * process, which unwinds to the caller.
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

// next_key hands out one byte per call, so an extended key needs two takes: first the 0, then the
// scan code.
void VirtualConsole::type_extended(std::uint8_t scan_code) {
    keys.push_back(0);
    keys.push_back(scan_code);
}

std::uint8_t VirtualConsole::attribute_at(int column, int row) const {
    return current_frame().cells[2 * ((row - 1) * kColumns + (column - 1)) + 1];
}

std::uint8_t VirtualConsole::character_at(int column, int row) const {
    return current_frame().cells[2 * ((row - 1) * kColumns + (column - 1))];
}

void VirtualConsole::present(const Frame& frame) {
    ++presents;
    if (frame.message_box != nullptr) {
        message_boxes.emplace_back(frame.message_box);
    }
    // A frame with a negative top_line adds nothing, so top_lines can be shorter than the count in
    // presents.
    if (frame.top_line >= 0) {
        top_lines.push_back(frame.top_line);
    }
}

void VirtualConsole::rectangle_moved(const Frame&, const RectangleMove& move) {
    moves.push_back({move.left, move.top, move.right, move.bottom, move.new_left, move.new_top});
}

void VirtualConsole::bell() {
    ++bells;
}

int VirtualConsole::next_key(bool take) {
    if (!take) {
        if (on_key_check) {
            on_key_check(*this);
        }
        // The byte stays queued. A waiting extended key shows as its leading 0, which is distinct
        // from the -1 of an empty queue.
        return keys.empty() ? -1 : keys.front();
    }
    if (keys.empty()) {
        throw InputExhausted();
    }
    const std::uint8_t byte = keys.front();
    keys.pop_front();
    return byte;
}

bool VirtualConsole::take_mouse_report(MouseReport& report) {
    if (reports.empty()) {
        return false;
    }
    report = reports.front();
    reports.pop_front();
    return true;
}

void VirtualConsole::wait_for_input(bool pointer_too) {
    // With pointer_too false, queued mouse input does not count: a wait for a key throws even when
    // reports are waiting.
    if (keys.empty() && (!pointer_too || (mouse_readings.empty() && reports.empty()))) {
        throw InputExhausted();
    }
}

void VirtualConsole::sleep(int milliseconds) {
    delays.push_back(milliseconds);
}

void VirtualConsole::hold_output(OutputStream stream, const char* bytes, std::size_t count) {
    (stream == OutputStream::kStandardOutput ? stdout_bytes : stderr_bytes).append(bytes, count);
}

void VirtualConsole::end(const Frame&, int status) {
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

InterruptVector VirtualConsole::read_vector() {
    ++vector_reads;
    return vector;
}

bool VirtualConsole::has_pointer() {
    return driver_reset_answer != 0;
}

MouseRegisters VirtualConsole::call(const MouseRegisters& in) {
    // Recorded before the function is chosen, so calls passed on to MouseDriver are in the list
    // too.
    mouse_calls.push_back(in);
    MouseRegisters out = in;
    switch (in.ax) {
        case 0:
            // Reports a test queued before the reset stand for those a
            // terminal sends after it: they are kept.
            out.ax = driver_reset_answer;
            out.bx = driver_reset_answer != 0 ? 2 : 0;
            return out;
        case 11:
            // Each call uses up one scripted reading; ax and bx go back as they came in.
            if (!mouse_readings.empty()) {
                out.cx = mouse_readings.front().horizontal;
                out.dx = mouse_readings.front().vertical;
                mouse_readings.pop_front();
                return out;
            }
            return MouseDriver::call(in);
        default:
            return MouseDriver::call(in);
    }
}

void VirtualConsole::report_mouse(const std::vector<MouseReport>& reports_sent) {
    reports.insert(reports.end(), reports_sent.begin(), reports_sent.end());
}

void VirtualConsole::install_mouse_driver() {
    vector = InterruptVector{0xC800, 0x0010, 0xEB};
    driver_reset_answer = -1;
}

void install_backend(VirtualConsole* machine) {
    // The cast selects the Backend overload; without it the call would resolve to this same
    // function and recurse without end.
    install_backend(static_cast<Backend*>(machine));
    install_mouse_driver(machine);
}

}  // namespace console
