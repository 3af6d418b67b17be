#pragma once

#include <cstdint>

namespace viewer {

// Kept from one search to the next: the text last confirmed in the dialog's
// field, what search mode looks for (the text with a-z made capitals unless
// the search is case-sensitive), and the case choice (1 case-sensitive).
extern char g_search_text[33];
extern char g_search_pattern[33];
extern std::int16_t g_case_sensitive;

// The popup that asks for the search text and the case choice. Returns 1
// with the pattern ready, or 0 when the user cancelled; either way the
// screen under it is put back.
std::int16_t search_dialog();

}  // namespace viewer
