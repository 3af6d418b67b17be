#pragma once

#include <cstdint>
#include <string>

namespace viewer {

// What a key does in the reader of a text file, which takes less's keys
// beside the viewer's own.
enum class PagerCommand {
    kNothing,      // the key is taken and does nothing (a first Z)
    kViewerKey,    // the viewer's own key `key` (PgDn for Space, ...)
    kQuit,         // Esc, q, Q, ZZ
    kDigits,       // the typed number changed (a digit, Backspace, or Esc dropping it)
    kLine,         // NUMBER g or G: to the file's line `number`, from 1
    kPercent,      // NUMBER % or p: to `number` per cent of the file's bytes
    kSearch,       // / and F1: the search dialog, then search mode
    kSearchAgain,  // n: the last text again from the page after the one on screen
    kWhere,        // =: where the page is in the file
    kHelp,         // h: the keys
    kFollow,       // F: show what the file gains until a key
};

struct PagerAction {
    PagerCommand command = PagerCommand::kNothing;
    std::int16_t key = 0;  // for kViewerKey
    long number = 0;       // for kLine and kPercent
};

// What has been typed towards the next command: the digits of a number and
// a Z waiting for its second.
struct PagerTyping {
    std::string digits;
    bool after_z = false;
};

// The most digits a number takes: line numbers and byte shares fit in 10.
constexpr std::size_t kMaxPagerDigits = 10;

// The action of `key` (a viewer key code) after `typing`, which it updates:
// a digit adds to the number, any other key uses it up or drops it.
PagerAction pager_action(PagerTyping& typing, std::int16_t key);

}  // namespace viewer
