#pragma once

#include <cstdint>

namespace viewer {

// The search settings, kept from one search to the next by whoever owns
// them for the run (the main sequence): the text last confirmed in the
// dialog's field, what search mode looks for (the text with a-z made
// capitals unless the search is case-sensitive), and the case choice
// (1 case-sensitive). A fresh record is an empty text that is not
// case-sensitive.
struct SearchState {
    static constexpr int kTextLength = 32;
    char text[kTextLength + 1] = "";
    char pattern[kTextLength + 1] = "";
    std::int16_t case_sensitive = 0;
};

}  // namespace viewer
