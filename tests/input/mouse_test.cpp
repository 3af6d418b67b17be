/*
 * Checks the mouse routines against a virtual driver that logs the registers of each call and
 * hands out queued motion readings. The presence test inspects the interrupt vector before it
 * calls the driver, and it leaves the global present flag to its caller. Reading the direction and
 * setting the sensitivity depend on that flag, so the tests that expect a driver call set it by
 * hand after installing the driver.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/virtual/virtual_console.h"
#include "input/mouse.h"
#include "tests/support/fixture.h"

namespace {

using console::InterruptVector;
using console::MouseReading;
using console::MouseRegisters;

class MouseTest : public testing_support::ConsoleTest {};

struct PresenceCase {
    const char* name;
    InterruptVector vector;
    std::int16_t reset_answer;
    std::int16_t expected;
    bool calls_reset;
};

TEST_F(MouseTest, PresenceTestAsksTheDriverOnlyBehindAUsableVector) {
    // A vector is unusable when segment and offset are both 0, or when the byte it points to is
    // 207, the x86 IRET instruction; one zero half alone does not rule it out. Behind a usable
    // vector, a reset answer of -1 or 1 means present and 0 means absent.
    const PresenceCase cases[] = {
        {"vector 0000:0000", {0, 0, 0xEB}, -1, 0, false},
        {"vector at a lone IRET", {0xC800, 0x0010, 207}, -1, 0, false},
        {"driver reset answers 0", {0xC800, 0x0010, 0xEB}, 0, 0, true},
        {"driver installed", {0xC800, 0x0010, 0xEB}, -1, 1, true},
        {"segment 0 with an offset", {0, 0x0400, 0x55}, 1, 1, true},
        {"offset 0 with a segment", {0xC800, 0, 0x55}, 1, 1, true},
    };
    for (const PresenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The console lives through all the cases, so without clearing the log the calls of
        // earlier cases would be counted too.
        machine.mouse_calls.clear();
        machine.vector = c.vector;
        machine.driver_reset_answer = c.reset_answer;
        EXPECT_EQ(input::mouse_presence_test(), c.expected);
        if (c.calls_reset) {
            EXPECT_EQ(machine.mouse_calls.size(), 1u);
            // The expectation above does not stop the test, so this guard keeps the next check
            // from indexing an empty log.
            if (machine.mouse_calls.empty()) {
                continue;
            }
            EXPECT_EQ(machine.mouse_calls[0].ax, 0);
        } else {
            EXPECT_TRUE(machine.mouse_calls.empty());
        }
        // Setting the flag is the caller's business.
        EXPECT_EQ(input::g_mouse_present, 0);
    }
}

struct DirectionCase {
    MouseReading reading;
    std::int16_t expected;
};

TEST_F(MouseTest, DirectionIsTheSignOfTheVerticalCount) {
    machine.install_mouse_driver();
    input::g_mouse_present = 1;
    // Only the vertical sign matters, up to both ends of the 16-bit range: 32767 is down and
    // -32768 is up, while 50 sideways with 0 vertical is no direction.
    const DirectionCase cases[] = {
        {{0, 1}, input::kMouseDown},      {{0, 300}, input::kMouseDown},
        {{-9, 32767}, input::kMouseDown}, {{0, -1}, input::kMouseUp},
        {{9, -32768}, input::kMouseUp},   {{50, 0}, input::kMouseNone},
        {{-50, 0}, input::kMouseNone},    {{0, 0}, input::kMouseNone},
    };
    for (const DirectionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "horizontal " << c.reading.horizontal << ", vertical "
                                        << c.reading.vertical);
        machine.mouse_calls.clear();
        // Exactly one reading is queued, and the empty queue checked below shows that it was
        // fetched.
        machine.mouse_readings = {c.reading};
        std::int16_t direction = -1;
        input::read_mouse_direction(direction);
        EXPECT_EQ(direction, c.expected);
        EXPECT_EQ(machine.mouse_calls.size(), 1u);
        if (machine.mouse_calls.empty()) {
            continue;
        }
        EXPECT_EQ(machine.mouse_calls[0].ax, 11);
        EXPECT_TRUE(machine.mouse_readings.empty());
    }
}

struct SensitivityCase {
    std::int16_t speed;
    std::int16_t threshold;
};

TEST_F(MouseTest, SensitivitySetsBothSpeedsAndTheThreshold) {
    machine.install_mouse_driver();
    input::g_mouse_present = 1;
    // Equal values cannot reveal a swapped speed and threshold; the pair 20 and 5 can.
    const SensitivityCase cases[] = {{15, 15}, {50, 50}, {20, 5}};
    for (const SensitivityCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", threshold " << c.threshold);
        machine.mouse_calls.clear();
        input::set_mouse_sensitivity(c.speed, c.threshold);
        EXPECT_EQ(machine.mouse_calls.size(), 1u);
        if (machine.mouse_calls.empty()) {
            continue;
        }
        const MouseRegisters& call = machine.mouse_calls[0];
        EXPECT_EQ(call.ax, 26);
        EXPECT_EQ(call.bx, c.speed);
        EXPECT_EQ(call.cx, c.speed);
        EXPECT_EQ(call.dx, c.threshold);
    }
}

TEST_F(MouseTest, NoDriverCallWithoutTheMousePresentFlag) {
    machine.install_mouse_driver();
    machine.mouse_readings = {{0, 5}};
    std::int16_t direction = -1;
    input::read_mouse_direction(direction);
    input::set_mouse_sensitivity(50, 50);
    // The driver is installed and a downward count of 5 is waiting, so the unset flag alone yields
    // "none" and leaves the reading queued.
    EXPECT_EQ(direction, input::kMouseNone);
    EXPECT_TRUE(machine.mouse_calls.empty());
    EXPECT_EQ(machine.mouse_readings.size(), 1u);
}

}  // namespace
