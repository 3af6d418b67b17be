#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/virtual/virtual_console.h"

namespace console {

// The screen buffer and the console state as they were at one moment.
struct ScreenSnapshot {
    std::array<std::uint8_t, kCells * 2> cells{};
    ConsoleState state;

    std::uint8_t character_at(int column, int row) const;
    std::uint8_t attribute_at(int column, int row) const;
    // Row `row` (1-25) as UTF-8 text of its glyphs, or its attributes as two
    // hex digits per cell, columns `from` to `to`.
    std::string text(int row, int from = 1, int to = kColumns) const;
    std::string attributes(int row, int from = 1, int to = kColumns) const;
};

ScreenSnapshot take_snapshot();

// The virtual console keeping what the user saw each time the program
// stopped: at every present (before every wait and at the end), at every
// key read that finds a key, or only when the owner calls record() (a
// scripted run that knows when one input has been handled).
class ScreenRecorder : public VirtualConsole {
  public:
    enum class Moment { kEveryPresent, kEveryKeyRead, kOnRequest };

    explicit ScreenRecorder(Moment moment = Moment::kEveryPresent);

    void record();
    std::vector<ScreenSnapshot> snapshots;

    void present(const Frame& frame) override;
    int next_key(bool take) override;

  private:
    Moment moment_;
};

}  // namespace console
