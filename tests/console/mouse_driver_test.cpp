// The console's own mouse driver, which answers for every face: the face
// only says whether it has a pointer, switches its reports on and hands its
// reports in.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "console/console.h"
#include "console/mouse_readings.h"
#include "console/virtual/virtual_console.h"

namespace {

constexpr int kWheelUp = 64;
constexpr int kWheelDown = 65;

// A face with a pointer (or none) whose reports arrive only when the driver
// asks the face to take in its input, as a terminal's do; it leaves the
// mouse driver to the console.
class PointerFace final : public console::Backend {
  public:
    explicit PointerFace(bool pointer) : pointer_(pointer) {}
    bool has_mouse() override { return pointer_; }
    void start_mouse_reports() override { ++starts; }
    // The reports go into the console's shared readings, the same ones the driver answers from. A
    // test can therefore fill arriving and leave it to a driver call to fetch them.
    void poll_input() override {
        for (const console::MouseReport& report : arriving) {
            console::add_mouse_report(console::mouse_readings(), report);
        }
        // A report is handed in once. Without the clear, every later poll would queue the same
        // reports again and the counters would never come back to 0.
        arriving.clear();
    }

    void present() override {}
    void bell() override {}
    void write_stdout(const char*, std::size_t) override {}
    void write_stderr(const char*, std::size_t) override {}
    // A function marked noreturn must not return, so it leaves by an exception and the test
    // process keeps running.
    [[noreturn]] void end_process(int) override { throw console::ProcessEnded{0}; }
    // An empty queue throws instead of waiting, so a test that reads one key too many fails at
    // once and does not hang.
    std::uint8_t read_byte() override {
        if (keys.empty()) {
            throw console::InputExhausted();
        }
        const std::uint8_t byte = keys.front();
        keys.pop_front();
        return byte;
    }
    bool byte_waiting() override { return !keys.empty(); }
    void wait_for_input() override {}
    void delay(int) override {}

    int starts = 0;
    std::vector<console::MouseReport> arriving;
    std::deque<std::uint8_t> keys;

  private:
    bool pointer_;
};

// Calls the driver with one function number in ax. The 7 in bx is a marker: it comes back
// unchanged when there is no driver, while a reset that finds one overwrites it with 2.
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
    // A program may take a vector that points at a bare IRET for an absent driver, so a segment
    // other than 0 is not enough on its own.
    EXPECT_NE(vector.first_byte, console::kIretOpcode);
    // Queued directly, without going through the face. If the reset kept it, the motion call at
    // the end would give 1 in dx.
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
    // All three reports share one row, so only the wheel can produce readings: a notch down counts
    // 1 and a notch up -1.
    face.arriving = {{kWheelDown, 1, 1, false}, {kWheelDown, 1, 1, false}, {kWheelUp, 1, 1, false}};
    std::vector<int> readings;
    // One call more than there are reports. The first call has the face deliver all three, yet
    // takes only the oldest; the fourth finds nothing left and gives 0.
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
    // The reports are taken in before the key is read, so all four readings are already waiting
    // when read_key folds them. They add up to 1 + 1 - 1 + 1 = 2, of which only the direction is
    // kept, hence the single 1 below.
    face.poll_input();
    face.keys.push_back('a');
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
    // Still the one start made by call(0): setting the sensitivity does not switch the reports on
    // a second time.
    EXPECT_EQ(face.starts, 1);
}

}  // namespace
