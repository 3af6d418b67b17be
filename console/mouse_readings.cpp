#include "console/mouse_readings.h"

namespace console {

namespace {

constexpr int kWheelFlag = 64;
constexpr int kWheelUp = 0;  // the button bits of a wheel report
constexpr int kWheelDown = 1;

int sign(int value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// Once the queue is full every new reading is dropped, until the program
// takes one: dropping only those that start a run would keep the others and
// so shift the readings towards one direction.
void add_reading(MouseReadings& readings, int direction) {
    if (readings.runs.size() >= kMaximumRuns) {
        return;
    }
    if (!readings.runs.empty() && readings.runs.back().direction == direction) {
        MouseReadings::Run& run = readings.runs.back();
        if (run.length < kMaximumRunLength) {
            ++run.length;
        }
        return;
    }
    readings.runs.push_back({direction, 1});
}

}  // namespace

void add_mouse_report(MouseReadings& readings, const MouseReport& report) {
    int direction = 0;
    if ((report.buttons & kWheelFlag) != 0) {
        const int button = report.buttons & 3;
        direction = button == kWheelUp ? -1 : (button == kWheelDown ? 1 : 0);
    } else if (readings.have_row && !report.fresh) {
        direction = sign(report.row - readings.last_row);
    }
    readings.have_row = true;
    readings.last_row = report.row;
    if (direction != 0) {
        add_reading(readings, direction);
    }
}

void add_mouse_step(MouseReadings& readings, int direction) {
    if (direction != 0) {
        add_reading(readings, direction > 0 ? 1 : -1);
    }
}

int take_mouse_reading(MouseReadings& readings) {
    if (readings.runs.empty()) {
        return 0;
    }
    MouseReadings::Run& run = readings.runs.front();
    const int direction = run.direction;
    if (--run.length == 0) {
        readings.runs.pop_front();
    }
    return direction;
}

void fold_mouse_readings(MouseReadings& readings) {
    long sum = 0;
    for (const MouseReadings::Run& run : readings.runs) {
        sum += static_cast<long>(run.direction) * run.length;
    }
    readings.runs.clear();
    if (sum != 0) {
        readings.runs.push_back({sum > 0 ? 1 : -1, 1});
    }
}

}  // namespace console
