#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/console.h"
#include "console/virtual/screen_recorder.h"
#include "tools/doxshot/keys.h"

namespace doxshot {

using Screen = std::array<std::uint8_t, console::kCells * 2>;

// Thrown when the program asks for input after the last one: the run is over
// and the screen is as the inputs left it.
struct InputsUsedUp {};

// The virtual console fed from a key script, one input at a time and in
// order: a key is there to read only while it is the next input, and a wheel
// notch shows in the mouse driver's motion counters only then. The screen is
// recorded each time the program comes for the next input, which is when it
// has finished with the one before.
class ScriptConsole : public console::ScreenRecorder {
  public:
    // With `every_screen` false only the last screen is kept, so that a long
    // script takes no memory per key.
    explicit ScriptConsole(std::vector<Input> inputs, bool every_screen = true);

    // snapshots[k] is the screen after input k, once the program has
    // handled it (with every_screen; without it only the last is kept); the
    // last is the screen when the inputs ran out or the program ended (the
    // caller adds that one with record()).
    std::size_t inputs_left() const { return inputs_.size() - next_; }

    // A key is taken only while it is the next input; once none is left,
    // taking one or waiting ends the run (InputsUsedUp).
    int next_key(bool take) override;
    void wait_for_input(bool pointer_too) override;
    console::MouseRegisters call(const console::MouseRegisters& in) override;

  private:
    bool key_waiting() const;
    // Moves on to input `next_`, recording the screen the one before left.
    void start_next();
    void skip_wheel_notches();
    [[noreturn]] void used_up();

    std::vector<Input> inputs_;
    bool every_screen_ = true;
    std::size_t next_ = 0;  // the input being delivered or next to be
    std::size_t delivered_bytes_ = 0;
    bool started_ = false;  // some byte or motion of input next_ has been taken
    // Wheel notches passed over while the program read keys, which the
    // driver's counters hold until its next reading.
    long unread_motion_ = 0;
};

}  // namespace doxshot
