#pragma once

#include <cstdint>

namespace viewer {

// The search settings, kept from one search to the next by whoever owns
// them for the run (the main sequence): the text last confirmed in the
// dialog's field, what search mode looks for (the text with a-z made
// capitals unless the search is case-sensitive), and the case choice
// (1 case-sensitive). A fresh record is an empty text that is not
// case-sensitive.
// What lets a long search be stopped: while the text is scanned, Ctrl-C
// asks the scan to stop instead of ending the program, and the search ends
// where it got to.
class SearchInterrupt {
  public:
    virtual ~SearchInterrupt() = default;
    // From watch(true) to watch(false), Ctrl-C asks for a stop.
    virtual void watch(bool on) = 0;
    // Whether a stop was asked for since the watch began.
    virtual bool asked() = 0;
};

struct SearchState {
    static constexpr int kTextLength = 32;
    char text[kTextLength + 1] = "";
    char pattern[kTextLength + 1] = "";
    std::int16_t case_sensitive = 0;
    // Set by whoever runs a search that may take long, or null.
    SearchInterrupt* interrupt = nullptr;
};

}  // namespace viewer
