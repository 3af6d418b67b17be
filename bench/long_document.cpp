// Times the viewer's moves and search mode over a long document inside the
// process, on the virtual console, so that the figures are the program's own
// work with no terminal in between:
//
//   doxview_long_bench FILE [RUNS [WORD]]
//
// FILE is a plain text of lines of at most 80 characters (bench/long.py
// writes one); it is read whole and laid out as a line table, the form a
// long document takes. Printed, one "name milliseconds" line each: End,
// PgDn and Home from the top, and search mode from the first page for a
// word that is nowhere (F1 to the "End of Search" box) and for a word on
// the last line (F1 to the page that shows it). Medians of RUNS runs. WORD
// is the word that is nowhere, "xylograph" unless given.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scan_codes.h"
#include "console/virtual/virtual_console.h"
#include "screen/window.h"
#include "viewer/document.h"
#include "viewer/search_dialog.h"
#include "viewer/search_mode.h"
#include "viewer/viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

screen::TextWindow g_text_storage{};
screen::TextWindow g_status_storage{};

// The virtual console with the time of every key byte read and of every
// delay (the message box's), so that the work between two reads shows.
class TimedConsole : public console::VirtualConsole {
  public:
    int next_key(bool take) override {
        if (take) {
            reads.push_back(Clock::now());
        }
        return VirtualConsole::next_key(take);
    }
    void sleep(int milliseconds) override {
        delay_times.push_back(Clock::now());
        VirtualConsole::sleep(milliseconds);
    }
    std::vector<Clock::time_point> reads;
    std::vector<Clock::time_point> delay_times;
};

double milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The time each of the viewer's `scan_codes` took, from the read of its
// second byte to the read of the next key.
std::vector<double> time_viewer_keys(viewer::Document& document,
                                     const std::vector<std::uint8_t>& scan_codes) {
    TimedConsole machine;
    console::install_backend(&machine);
    const viewer::ViewerScreen windows =
        *viewer::construct_viewer_screen(&g_text_storage, &g_status_storage);
    for (const std::uint8_t code : scan_codes) {
        machine.type_extended(code);
    }
    machine.type_byte(27);
    viewer::SearchState search;
    viewer::run_viewer(document, windows, search);
    std::vector<double> times;
    for (std::size_t k = 0; k < scan_codes.size(); ++k) {
        times.push_back(milliseconds(machine.reads[2 * k + 1], machine.reads[2 * k + 2]));
    }
    return times;
}

// Search mode from the top line for `word`, folded: the time from the read
// of the Enter that closes the dialog to the end box, or to the first page
// with a match when `found`.
double time_search(viewer::Document& document, const std::string& word, bool found) {
    TimedConsole machine;
    console::install_backend(&machine);
    const viewer::ViewerScreen windows =
        *viewer::construct_viewer_screen(&g_text_storage, &g_status_storage);
    viewer::SearchState search;
    machine.type(word + "\r\r" + (found ? "\x1b" : ""));
    document.top_line = 0;
    viewer::search_mode(document, windows, search);
    const Clock::time_point closed = machine.reads[word.size() + 1];
    return milliseconds(closed, found ? machine.reads.back() : machine.delay_times.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: doxview_long_bench FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string absent_word = argc > 3 ? argv[3] : "xylograph";
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::uint32_t> starts;
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            text[i] = '\0';
            starts.push_back(start);
            start = static_cast<std::uint32_t>(i + 1);
        }
    }
    viewer::Document document = viewer::document_from_table(
        text.data(), start, starts.data(), static_cast<viewer::LineNumber>(starts.size()));

    std::vector<double> end, page_down, home, absent, last_line;
    for (int run = 0; run < runs; ++run) {
        const std::vector<double> keys = time_viewer_keys(
            document, {console::kScanEnd, console::kScanHome, console::kScanPageDown});
        end.push_back(keys[0]);
        home.push_back(keys[1]);
        page_down.push_back(keys[2]);
        absent.push_back(time_search(document, absent_word, false));
        last_line.push_back(time_search(document, "lighthouse", true));
    }
    std::printf("lines %d\n", document.line_count);
    std::printf("end %.3f\npgdn %.3f\nhome %.3f\n", median(end), median(page_down), median(home));
    std::printf("search-absent %.3f\nsearch-last %.3f\n", median(absent), median(last_line));
    return 0;
}
