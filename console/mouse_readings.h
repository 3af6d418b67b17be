#pragma once

#include <cstddef>
#include <deque>

namespace console {

// One mouse report as the terminal sent it (SGR or X10 form, made alike).
struct MouseReport {
    int buttons = 0;  // low 2 bits button (3 none), +4 shift, +8 meta, +16 ctrl,
                      // +32 motion, +64 wheel (64 up, 65 down)
    int column = 0;   // terminal cell, from 1
    int row = 0;
    bool release = false;
    // The pointer's row is counted anew from this report: the screen has
    // moved on the terminal since the report before.
    bool fresh = false;
};

// Mouse driver readings made from the reports a terminal sends. A driver
// counts motion between two readings; a terminal reports each notch of the
// wheel and each row the pointer crosses, and how many of those reports come
// in one read depends on the terminal, ssh, tmux and the load. So each report
// with vertical motion becomes one reading of its own: a wheel notch is one
// row up or down, a motion, press or release report the change of row since
// the report before. The first report only sets where the pointer is, and a
// report that moves sideways alone, or turns a sideways wheel, makes none.
//
// Readings wait, oldest first, until the program takes them. They are kept
// as runs of one direction, so that a fast spin of thousands of notches is one
// entry. A run stops growing at kMaximumRunLength steps: no document has more
// lines than that, so further steps the same way end on the same line. At most
// kMaximumRuns runs wait; while that many wait new readings are dropped, so
// that a flood of reports (a pasted megabyte of them) cannot grow memory
// without limit.
struct MouseReadings {
    struct Run {
        int direction = 0;  // -1 up, 1 down
        int length = 0;
    };
    std::deque<Run> runs;
    bool have_row = false;
    int last_row = 0;
};

constexpr int kMaximumRunLength = 32767;
constexpr std::size_t kMaximumRuns = 1024;

void add_mouse_report(MouseReadings& readings, const MouseReport& report);
// Adds one step of known direction (-1 up, 1 down): a face whose pointer
// already comes as steps (the page's wheel notches and rows crossed).
void add_mouse_step(MouseReadings& readings, int direction);

// Takes the oldest waiting reading: -1 for motion up, 1 for motion down, 0
// when none waits.
int take_mouse_reading(MouseReadings& readings);

// Folds the waiting readings into one in the direction of their sum, or none
// when they cancel out. Readings are meant for the program's next look at
// the mouse; a key read before that look means the program was not watching
// the mouse (a dialog, the search pages), and a driver's counter would have
// summed the motion meanwhile into a single reading.
void fold_mouse_readings(MouseReadings& readings);

}  // namespace console
