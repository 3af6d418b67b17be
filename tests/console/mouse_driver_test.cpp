// The console's own mouse driver, which answers for every face: the face
// only says whether it has a pointer, switches its reports on and hands its
// reports back when the core asks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "console/console.h"
#include "console/mouse_readings.h"
#include "console/virtual/virtual_console.h"

namespace {

// The wheel codes stand in the button field of a report; below, a wheel-down report is read back
// as a motion of 1 and a wheel-up report as -1.
constexpr int kWheelUp = 64;
constexpr int kWheelDown = 65;

// A face with a pointer (or none) whose reports the core takes when it asks
// for them, as a terminal's are; it leaves the mouse driver to the console.
class PointerFace final : public console::Backend {
  public:
    explicit PointerFace(bool pointer) : pointer_(pointer) {}
    bool has_pointer() override { return pointer_; }
    void start_pointer_reports() override { ++starts; }
    // Hands over the oldest report and forgets it, so a report is seen once. With nothing waiting
    // it answers false and leaves the caller's report untouched.
    bool take_mouse_report(console::MouseReport& report) override {
        if (arriving.empty()) {
            return false;
        }
        report = arriving.front();
        arriving.pop_front();
        return true;
    }

    void present(const console::Frame&) override {}
    void bell() override {}
    void hold_output(console::OutputStream, const char*, std::size_t) override {}
    [[noreturn]] void end(const console::Frame&, int) override { throw console::ProcessEnded{0}; }
    // With take false the byte stays at the front, so a peek and the read after it see the same
    // key. The -1 for an empty queue cannot be mistaken for a key, since a byte is 0 to 255.
    int next_key(bool take) override {
        if (keys.empty()) {
            return -1;
        }
        const std::uint8_t byte = keys.front();
        if (take) {
            keys.pop_front();
        }
        return byte;
    }
    // Nothing can arrive while a test runs, so a wait would never end; the exception fails the
    // test instead of hanging it.
    void wait_for_input(bool) override { throw console::InputExhausted(); }
    void sleep(int) override {}

    int starts = 0;
    std::deque<console::MouseReport> arriving;
    std::deque<std::uint8_t> keys;

  private:
    bool pointer_;
};

// Presets bx to 7 so that a test can tell a register the driver left alone, still 7, from one it
// wrote, such as the 2 after a successful reset.
console::MouseRegisters call(std::int16_t function) {
    console::MouseRegisters registers;
    registers.ax = function;
    registers.bx = 7;
    return console::mouse_driver(registers);
}

TEST(MouseDriver, AFaceWithoutAPointerHasNoDriver) {
    PointerFace face(false);
    console::install_backend(&face);
    const console::InterruptVector vector = console::mouse_vector();
    EXPECT_EQ(vector.segment, 0);
    EXPECT_EQ(vector.offset, 0);
    const console::MouseRegisters reset = call(0);
    EXPECT_EQ(reset.ax, 0) << "reset answers \"not installed\"";
    EXPECT_EQ(reset.bx, 7) << "the other registers are left as they were";
    EXPECT_EQ(face.starts, 0);
}

TEST(MouseDriver, ResetSwitchesReportsOnAndDropsOldReadings) {
    PointerFace face(true);
    console::install_backend(&face);
    const console::InterruptVector vector = console::mouse_vector();
    EXPECT_NE(vector.segment, 0);
    // A vector that points straight at an interrupt return is a handler that does nothing, which
    // programs take for a missing driver.
    EXPECT_NE(vector.first_byte, console::kIretOpcode);
    // Queued directly, before any reset, so the 0 from function 11 below can only come from the
    // reset emptying the queue.
    console::add_mouse_step(console::mouse_readings(), 1);
    const console::MouseRegisters reset = call(0);
    EXPECT_EQ(reset.ax, -1);
    EXPECT_EQ(reset.bx, 2) << "two buttons";
    EXPECT_EQ(face.starts, 1);
    EXPECT_EQ(call(11).dx, 0) << "a reading from before the reset was kept";
}

TEST(MouseDriver, MotionCountersTakeOneReadingPerReportOldestFirst) {
    PointerFace face(true);
    console::install_backend(&face);
    call(0);
    face.arriving = {{kWheelDown, 1, 1, false}, {kWheelDown, 1, 1, false}, {kWheelUp, 1, 1, false}};
    std::vector<int> readings;
    // Three reports are waiting and four calls are made: the fourth finds nothing left and has to
    // answer 0.
    for (int i = 0; i < 4; ++i) {
        const console::MouseRegisters motion = call(11);
        EXPECT_EQ(motion.cx, 0) << "horizontal motion is never counted";
        readings.push_back(motion.dx);
    }
    EXPECT_EQ(readings, (std::vector<int>{1, 1, -1, 0}));
}

TEST(MouseDriver, AKeyReadFoldsTheWaitingReadingsIntoOne) {
    PointerFace face(true);
    console::install_backend(&face);
    call(0);
    face.arriving = {{kWheelDown, 1, 1, false},
                     {kWheelDown, 1, 1, false},
                     {kWheelUp, 1, 1, false},
                     {kWheelDown, 1, 1, false}};
    face.keys.push_back('a');
    // The reports are still with the face at this point, so the key read has to collect them
    // before it folds. The motion is 1 + 1 - 1 + 1 = 2, but the folded reading keeps only its
    // direction and is read as 1.
    EXPECT_EQ(console::read_key(), 'a');
    EXPECT_EQ(call(11).dx, 1) << "the sum of the motion, in one reading";
    EXPECT_EQ(call(11).dx, 0);
}

TEST(MouseDriver, SensitivityChangesNothingElse) {
    PointerFace face(true);
    console::install_backend(&face);
    call(0);
    console::MouseRegisters sensitivity;
    sensitivity.ax = 26;
    sensitivity.bx = 15;
    sensitivity.cx = 15;
    sensitivity.dx = 15;
    const console::MouseRegisters out = console::mouse_driver(sensitivity);
    EXPECT_EQ(out.ax, 26);
    EXPECT_EQ(out.bx, 15);
    EXPECT_EQ(out.cx, 15);
    EXPECT_EQ(out.dx, 15);
    // The one start belongs to the reset above; function 26 must not switch the reports on again.
    EXPECT_EQ(face.starts, 1);
}

}  // namespace
