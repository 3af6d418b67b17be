/*
 * Keeps copies of the screen so that a scripted run can be examined step by step afterwards. The
 * overrides of present and next_key pass their call on to VirtualConsole and record a snapshot
 * when the moment chosen at construction calls for one. Each snapshot holds its own cells and
 * state, and its accessors read those rather than the live console.
 */
#include "console/virtual/screen_recorder.h"

#include <algorithm>
#include <cstdio>

#include "format/code_page.h"
#include "format/cp437.h"

namespace console {

std::uint8_t ScreenSnapshot::character_at(int column, int row) const {
    // A cell is two bytes, character then attribute, and coordinates count from 1: column 3 of row
    // 1 has its character at byte 4.
    return cells[2 * ((row - 1) * kColumns + (column - 1))];
}

std::uint8_t ScreenSnapshot::attribute_at(int column, int row) const {
    return cells[2 * ((row - 1) * kColumns + (column - 1)) + 1];
}

std::string ScreenSnapshot::text(int row, int from, int to) const {
    std::string out;
    for (int column = from; column <= to; ++column) {
        format::append_utf8(out,
                            format::code_page_glyph(state.code_page, character_at(column, row)));
    }
    return out;
}

std::string ScreenSnapshot::attributes(int row, int from, int to) const {
    std::string out;
    for (int column = from; column <= to; ++column) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", attribute_at(column, row));
        out += hex;
    }
    return out;
}

ScreenSnapshot take_snapshot() {
    ScreenSnapshot snapshot;
    const Frame frame = current_frame();
    std::copy(frame.cells, frame.cells + snapshot.cells.size(), snapshot.cells.begin());
    snapshot.state = state();
    return snapshot;
}

ScreenRecorder::ScreenRecorder(Moment moment) : moment_(moment) {}

void ScreenRecorder::record() {
    snapshots.push_back(take_snapshot());
}

void ScreenRecorder::present(const Frame& frame) {
    VirtualConsole::present(frame);
    if (moment_ == Moment::kEveryPresent) {
        record();
    }
}

int ScreenRecorder::next_key(bool take) {
    if (take && moment_ == Moment::kEveryKeyRead && !keys.empty()) {
        // Recorded before the base class removes the key, so the snapshot shows the screen the key
        // was meant for.
        record();
    }
    return VirtualConsole::next_key(take);
}

}  // namespace console
