/*
 * Resets the viewer's shared globals by plain assignment, so no window is closed or released here.
 */
#include "viewer/state.h"

#include <algorithm>
#include <iterator>

#include "viewer/search_dialog.h"
#include "viewer/viewer.h"

namespace viewer {

void reset_viewer_state() {
    g_text_window = nullptr;
    g_status_window = nullptr;
    // Clears all 33 bytes, because make_pattern copies the whole array.
    std::fill(std::begin(g_search_text), std::end(g_search_text), '\0');
    std::fill(std::begin(g_search_pattern), std::end(g_search_pattern), '\0');
    g_case_sensitive = 0;
}

}  // namespace viewer
