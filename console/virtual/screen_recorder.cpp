#include "console/virtual/screen_recorder.h"

#include <algorithm>
#include <cstdio>

#include "format/code_page.h"
#include "format/cp437.h"

namespace console {

std::uint8_t ScreenSnapshot::character_at(int column, int row) const {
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
    std::copy(g_screen, g_screen + snapshot.cells.size(), snapshot.cells.begin());
    snapshot.state = state();
    return snapshot;
}

ScreenRecorder::ScreenRecorder(Moment moment) : moment_(moment) {}

void ScreenRecorder::record() {
    snapshots.push_back(take_snapshot());
}

void ScreenRecorder::present() {
    VirtualConsole::present();
    if (moment_ == Moment::kEveryPresent) {
        record();
    }
}

std::uint8_t ScreenRecorder::read_byte() {
    if (moment_ == Moment::kEveryKeyRead && !keys.empty()) {
        record();
    }
    return VirtualConsole::read_byte();
}

}  // namespace console
