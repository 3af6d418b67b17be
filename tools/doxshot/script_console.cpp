#include "tools/doxshot/script_console.h"

#include <algorithm>
#include <utility>

namespace doxshot {

ScriptConsole::ScriptConsole(std::vector<Input> inputs, bool every_screen)
    : ScreenRecorder(Moment::kOnRequest), inputs_(std::move(inputs)), every_screen_(every_screen) {
    // A terminal with a mouse: the viewer finds a driver and scrolls on the
    // wheel.
    install_mouse_driver();
}

void ScriptConsole::start_next() {
    if (next_ > 0 && every_screen_) {
        record();
    }
    started_ = true;
}

void ScriptConsole::used_up() {
    throw InputsUsedUp{};
}

bool ScriptConsole::key_waiting() const {
    return next_ < inputs_.size() && !inputs_[next_].bytes.empty();
}

void ScriptConsole::skip_wheel_notches() {
    // A program waiting for a key that does not look at the mouse passes
    // over the wheel; the driver's counters sum the notches meanwhile, so
    // the viewer's next reading gives their direction once, as a terminal's
    // mouse does.
    while (next_ < inputs_.size() && inputs_[next_].bytes.empty()) {
        unread_motion_ += inputs_[next_].wheel;
        start_next();
        ++next_;
        started_ = false;
    }
}

int ScriptConsole::next_key(bool take) {
    if (!take) {
        return key_waiting() ? inputs_[next_].bytes[delivered_bytes_] : -1;
    }
    if (!started_) {
        skip_wheel_notches();
    }
    if (!key_waiting()) {
        used_up();
    }
    if (!started_) {
        start_next();
    }
    const Input& input = inputs_[next_];
    const std::uint8_t byte = input.bytes[delivered_bytes_++];
    if (delivered_bytes_ == input.bytes.size()) {
        ++next_;
        delivered_bytes_ = 0;
        started_ = false;
    }
    return byte;
}

void ScriptConsole::wait_for_input(bool /*pointer_too*/) {
    // Whoever waits here has already looked at the mouse, if at all.
    skip_wheel_notches();
    if (next_ >= inputs_.size()) {
        used_up();
    }
}

console::MouseRegisters ScriptConsole::call(const console::MouseRegisters& in) {
    constexpr std::int16_t kMotionCounters = 11;
    constexpr std::int16_t kReset = 0;
    if (in.ax == kReset) {
        unread_motion_ = 0;
    }
    if (in.ax != kMotionCounters) {
        return ScreenRecorder::call(in);
    }
    console::MouseRegisters out = in;
    out.cx = 0;
    long motion = unread_motion_;
    unread_motion_ = 0;
    if (next_ < inputs_.size() && inputs_[next_].bytes.empty()) {
        start_next();
        motion += inputs_[next_].wheel;
        ++next_;
        started_ = false;
    }
    constexpr long kLargestCount = 32767;
    out.dx = static_cast<std::int16_t>(std::clamp(motion, -kLargestCount, kLargestCount));
    return out;
}

}  // namespace doxshot
