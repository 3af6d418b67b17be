// The screens the browser test expects, from the same program run on the
// virtual console: browser_screens FOLDER STEP... runs the program, feeds it
// one step of input each time it waits with nothing left to read, and writes
// what the screen shows at each such wait (and at the end) as FOLDER/N.cells:
// the 4,000 screen bytes, then the cursor's column, row and visibility (1
// byte each). With the pixel renderer it also writes N.on.rgb and N.off.rgb,
// the renderer's picture of the cells in both blink phases (640x400, 3 bytes
// a pixel, no cursor).
//
// A step is a comma-separated list: enter, esc, space, up, down, pgup, pgdn,
// home, end, f1, f2, ctrl-x, wheel-up:N, wheel-down:N (N mouse readings),
// text:WORD (the letters of WORD).

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_sequence.h"
#include "console/console.h"
#include "console/scan_codes.h"
#include "console/virtual/screen_recorder.h"
#if __has_include("pixels/vga.h")
#include "pixels/vga.h"
#define DOXVIEW_SCREENS_PIXELS 1
#endif

namespace {

struct Step {
    std::string keys;
    std::vector<console::MouseReading> readings;
};

bool parse_step(const std::string& text, Step& step) {
    static const struct {
        const char* name;
        const char* bytes;
        std::size_t length;
    } kKeys[] = {
        {"enter", "\r", 1},    {"esc", "\x1b", 1},    {"space", " ", 1},     {"ctrl-x", "\x18", 1},
        {"up", "\0\x48", 2},   {"down", "\0\x50", 2}, {"pgup", "\0\x49", 2}, {"pgdn", "\0\x51", 2},
        {"home", "\0\x47", 2}, {"end", "\0\x4f", 2},  {"f1", "\0\x3b", 2},   {"f2", "\0\x3c", 2},
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string token = text.substr(start, comma - start);
        start = comma + 1;
        bool known = false;
        for (const auto& key : kKeys) {
            if (token == key.name) {
                step.keys.append(key.bytes, key.length);
                known = true;
            }
        }
        if (token.rfind("text:", 0) == 0) {
            step.keys += token.substr(5);
            known = true;
        }
        for (const char* wheel : {"wheel-up:", "wheel-down:"}) {
            if (token.rfind(wheel, 0) == 0) {
                const int count = std::stoi(token.substr(std::strlen(wheel)));
                const std::int16_t vertical = wheel[6] == 'u' ? -1 : 1;
                for (int i = 0; i < count; ++i) {
                    step.readings.push_back({0, vertical});
                }
                known = true;
            }
        }
        if (!known) {
            std::fprintf(stderr, "browser_screens: unknown step %s\n", token.c_str());
            return false;
        }
    }
    return true;
}

class ScriptedConsole final : public console::ScreenRecorder {
  public:
    ScriptedConsole(std::string folder, std::deque<Step> steps)
        : ScreenRecorder(Moment::kOnRequest), folder_(std::move(folder)), steps_(std::move(steps)) {
        install_mouse_driver();
    }

    int next_key(bool take) override {
        while (take && keys.empty()) {
            next_step();
        }
        return ScreenRecorder::next_key(take);
    }

    void wait_for_input(bool /*pointer_too*/) override {
        while (keys.empty() && mouse_readings.empty()) {
            next_step();
        }
    }

    // What the screen shows as the program waits, or as it ends.
    void snapshot() {
        record();
        const console::ScreenSnapshot& shown = snapshots.back();
        const console::ConsoleState& state = shown.state;
        const std::string base = folder_ + "/" + std::to_string(snapshots.size() - 1);
        std::ofstream cells(base + ".cells", std::ios::binary);
        cells.write(reinterpret_cast<const char*>(shown.cells.data()),
                    static_cast<std::streamsize>(shown.cells.size()));
        cells.put(static_cast<char>(state.cursor_column));
        cells.put(static_cast<char>(state.cursor_row));
        cells.put(state.cursor_shape != console::kCursorHidden ? 1 : 0);
#ifdef DOXVIEW_SCREENS_PIXELS
        std::vector<std::uint8_t> rgb(pixels::kWidth * pixels::kHeight * 3);
        for (const auto phase : {pixels::BlinkPhase::kOn, pixels::BlinkPhase::kOff}) {
            pixels::render_screen(shown.cells.data(), phase, rgb.data());
            std::ofstream picture(
                base + (phase == pixels::BlinkPhase::kOn ? ".on" : ".off") + ".rgb",
                std::ios::binary);
            picture.write(reinterpret_cast<const char*>(rgb.data()),
                          static_cast<std::streamsize>(rgb.size()));
        }
#endif
    }

  private:
    void next_step() {
        snapshot();
        if (steps_.empty()) {
            throw console::InputExhausted();
        }
        keys.insert(keys.end(), steps_.front().keys.begin(), steps_.front().keys.end());
        mouse_readings.insert(mouse_readings.end(), steps_.front().readings.begin(),
                              steps_.front().readings.end());
        steps_.pop_front();
    }

    std::string folder_;
    std::deque<Step> steps_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_screens FOLDER STEP...\n");
        return 2;
    }
    std::deque<Step> steps;
    for (int i = 2; i < argc; ++i) {
        Step step;
        if (!parse_step(argv[i], step)) {
            return 2;
        }
        steps.push_back(step);
    }
    ScriptedConsole machine(argv[1], steps);
    console::install_backend(&machine);
    console::install_printer(&machine);
    try {
        console::end_process(app::run_program());
    } catch (const console::ProcessEnded& ended) {
        machine.snapshot();
        return ended.status == 0 ? 0 : 1;
    } catch (const console::InputExhausted&) {
        std::fprintf(stderr, "browser_screens: the program waits after the last step\n");
        return 1;
    }
}
