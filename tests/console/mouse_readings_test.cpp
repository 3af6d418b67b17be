/*
 * Checks how mouse reports turn into the motion readings a program takes one at a time. Reports
 * are added to a queue of readings, where vertical motion or a wheel notch becomes 1 for down or
 * -1 for up, however far it went. The tests then empty the queue and compare what comes out, in
 * order. Equal neighbours are stored as one run with a length, and both the length and the number
 * of runs have a bound. Folding replaces what waits with a single reading of the overall
 * direction, or with nothing when the motion cancels out.
 */
#include "console/mouse_readings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::MouseReport;

constexpr int kMotion = 35;  // motion with no button held
constexpr int kWheelUp = 64;
constexpr int kWheelDown = 65;

// Starts from fresh readings that know no pointer row yet, which is why a first motion report adds
// nothing while a first wheel report does.
console::MouseReadings added(const std::vector<MouseReport>& reports) {
    console::MouseReadings readings;
    for (const MouseReport& report : reports) {
        console::add_mouse_report(readings, report);
    }
    return readings;
}

// Every waiting reading, oldest first.
std::vector<int> take_all(console::MouseReadings& readings) {
    std::vector<int> taken;
    // A 0 means that nothing is waiting, so it ends the loop; this works because a report without
    // vertical motion queues no reading at all rather than a 0.
    for (int reading = console::take_mouse_reading(readings); reading != 0;
         reading = console::take_mouse_reading(readings)) {
        taken.push_back(reading);
    }
    return taken;
}

std::vector<int> readings_of(const std::vector<MouseReport>& reports) {
    console::MouseReadings readings = added(reports);
    return take_all(readings);
}

std::string shown(const std::vector<MouseReport>& reports) {
    std::string out;
    for (const MouseReport& r : reports) {
        out += "{" + std::to_string(r.buttons) + "," + std::to_string(r.column) + "," +
               std::to_string(r.row) + (r.release ? ",release} " : "} ");
    }
    return out;
}

// The count must not be negative, as the cast would turn it into an enormous size.
std::vector<MouseReport> repeated(const MouseReport& report, int count) {
    return std::vector<MouseReport>(static_cast<std::size_t>(count), report);
}

TEST(MouseReadings, EachReportWithVerticalMotionIsOneReading) {
    struct Case {
        const char* name;
        std::vector<MouseReport> reports;
        std::vector<int> readings;
    };
    // A reading holds the direction and not the distance: from row 1 to row 14 gives 1, not 13.
    // The wheel leaves the remembered row alone, so row 5, a notch up and row 7 give -1 and then
    // 1. A report with the fifth field set only replaces the remembered row: 5 to 9 adds nothing,
    // and 9 to 10 then gives 1.
    const Case cases[] = {
        {"a first report only sets the row", {{kMotion, 10, 5, false}}, {}},
        {"five wheel notches in one batch",
         repeated({kWheelDown, 10, 10, false}, 5),
         {1, 1, 1, 1, 1}},
        {"a wheel notch up", {{kWheelUp, 1, 5, false}}, {-1}},
        {"one report that crossed 13 rows",
         {{kMotion, 10, 1, false}, {kMotion, 10, 14, false}},
         {1}},
        {"a row at a time",
         {{kMotion, 10, 8, false}, {kMotion, 10, 7, false}, {kMotion, 10, 6, false}},
         {-1, -1}},
        {"down and back up again",
         {{kMotion, 1, 5, false}, {kMotion, 1, 9, false}, {kMotion, 1, 5, false}},
         {1, -1}},
        {"sideways alone", {{kMotion, 1, 5, false}, {kMotion, 30, 5, false}}, {}},
        {"a sideways wheel", {{66, 1, 5, false}, {67, 1, 5, false}}, {}},
        {"wheel and pointer mixed",
         {{kMotion, 1, 5, false}, {kWheelUp, 1, 5, false}, {kMotion, 1, 7, false}},
         {-1, 1}},
        {"presses and releases move the pointer too", {{0, 1, 3, false}, {0, 1, 4, true}}, {1}},
        {"the screen moved: the row is counted afresh",
         {{kMotion, 1, 5, false}, {kMotion, 1, 9, false, true}, {kMotion, 1, 10, false}},
         {1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readings_of(c.reports), c.readings) << c.name << ": " << shown(c.reports);
    }
}

TEST(MouseReadings, ReadingsWaitInOrderAndTheQueueIsBounded) {
    console::MouseReadings readings;
    // A spin longer than any document: the run stops growing at the bound.
    for (int i = 0; i < console::kMaximumRunLength + 5000; ++i) {
        console::add_mouse_report(readings, {kWheelDown, 1, 1, false});
    }
    // Readings in the same direction share one run, so even this many notches take up a single
    // entry; those beyond the bound are dropped.
    ASSERT_EQ(readings.runs.size(), 1u);
    EXPECT_EQ(readings.runs.front().length, console::kMaximumRunLength);

    // Direction changes each time: runs up to the bound, the rest dropped.
    readings = {};
    const int flood = static_cast<int>(console::kMaximumRuns) + 3000;
    for (int i = 0; i < flood; ++i) {
        // Even steps go down and odd ones up, so no report can extend the run before it and each
        // needs a run of its own.
        console::add_mouse_report(readings, {i % 2 == 0 ? kWheelDown : kWheelUp, 1, 1, false});
    }
    EXPECT_EQ(readings.runs.size(), console::kMaximumRuns);
    // The readings that survive are the first ones, beginning with 1 for step 0, so a full queue
    // refuses new readings and does not push out old ones.
    for (std::size_t i = 0; i < console::kMaximumRuns; ++i) {
        ASSERT_EQ(console::take_mouse_reading(readings), i % 2 == 0 ? 1 : -1) << "reading " << i;
    }
    EXPECT_EQ(console::take_mouse_reading(readings), 0);
    // Once taken, there is room again.
    console::add_mouse_report(readings, {kWheelUp, 1, 1, false});
    EXPECT_EQ(console::take_mouse_reading(readings), -1);
}

// A key read while readings wait (the program was busy elsewhere, not
// looking at the mouse) folds them into one, as a driver's counter sums the
// motion between two looks.
TEST(MouseReadings, AKeyReadMeanwhileFoldsTheWaitingReadingsIntoOne) {
    const MouseReport down{kWheelDown, 1, 1, false};
    const MouseReport up{kWheelUp, 1, 1, false};
    struct Case {
        const char* name;
        std::vector<MouseReport> reports;
        std::vector<int> readings;
    };
    // Only the sign of the sum is left: five down is 5 and gives 1, two down and five up is -3 and
    // gives -1. Two up and two down is 0, which leaves the queue empty rather than holding a
    // reading of 0.
    const Case cases[] = {
        {"five down", repeated(down, 5), {1}},
        {"two down, five up", {down, down, up, up, up, up, up}, {-1}},
        {"as much up as down", {down, up, up, down}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        console::MouseReadings readings = added(c.reports);
        console::fold_mouse_readings(readings);
        EXPECT_EQ(take_all(readings), c.readings) << c.name << ": " << shown(c.reports);
    }
}

}  // namespace
