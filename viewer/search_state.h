#pragma once

#include <cstdint>

#include "viewer/document.h"

namespace viewer {

// The search settings, kept from one search to the next by whoever owns
// them for the run (the main sequence): the text last confirmed in the
// dialog's field, what search mode looks for (the text with a-z made
// capitals unless the search is case-sensitive), and the case choice
// (1 case-sensitive). A fresh record is an empty text that is not
// case-sensitive.
// What lets a long search be stopped, and go on over rows still being
// read: while the text is scanned, Ctrl-C asks the scan to stop instead of
// ending the program, and the search ends where it got to; the scan reads
// the rows in the text's order as far as they are known, then asks for
// more (a file counted as the search goes, each part converted once).
class SearchInterrupt {
  public:
    virtual ~SearchInterrupt() = default;
    // From watch(true) to watch(false), Ctrl-C asks for a stop.
    virtual void watch(bool on) = 0;
    // Whether a stop was asked for since the watch began.
    virtual bool asked() = 0;
    // The rows from the first that follow each other in the text: all of
    // the document's, or fewer while more are still to be read.
    virtual LineNumber rows_in_order(const Document& document) const { return document.line_count; }
    // Reads on so that more rows follow those in order (the document
    // grows); whether any came.
    virtual bool read_more() { return false; }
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
