#include "viewer/viewer.h"

namespace viewer {

screen::TextWindow* g_text_window = nullptr;
screen::TextWindow* g_status_window = nullptr;

// Placeholder until the viewer lands.
void run_viewer() {}

}  // namespace viewer
