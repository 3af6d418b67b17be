#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/virtual_console.h"
#include "format/cp437.h"

namespace testing_support {

// The screen and the console state as they were at one moment.
struct ScreenSnapshot {
    std::array<std::uint8_t, console::kCells * 2> cells{};
    console::ConsoleState state;

    std::uint8_t character_at(int column, int row) const {
        return cells[2 * ((row - 1) * console::kColumns + (column - 1))];
    }
    std::uint8_t attribute_at(int column, int row) const {
        return cells[2 * ((row - 1) * console::kColumns + (column - 1)) + 1];
    }
    // The same forms as ConsoleTest::text and ConsoleTest::attributes.
    std::string text(int row, int from = 1, int to = console::kColumns) const {
        std::string out;
        for (int column = from; column <= to; ++column) {
            format::append_utf8(out, format::cp437_to_unicode(character_at(column, row)));
        }
        return out;
    }
    std::string attributes(int row, int from = 1, int to = console::kColumns) const {
        std::string out;
        for (int column = from; column <= to; ++column) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", attribute_at(column, row));
            out += hex;
        }
        return out;
    }
};

inline ScreenSnapshot take_snapshot() {
    ScreenSnapshot snapshot;
    for (std::size_t i = 0; i < snapshot.cells.size(); ++i) {
        snapshot.cells[i] = console::g_screen[i];
    }
    snapshot.state = console::state();
    return snapshot;
}

// A virtual console that keeps what the user saw each time the program
// stopped to wait: every key read, and every delay, is preceded by one
// snapshot, so snapshots[n] is the screen while the n-th byte was awaited.
class RecordingConsole : public console::VirtualConsole {
  public:
    void present() override {
        VirtualConsole::present();
        snapshots.push_back(take_snapshot());
    }
    std::vector<ScreenSnapshot> snapshots;
};

}  // namespace testing_support
