#include "app/main_sequence.h"

#include "app/document_area.h"
#include "app/menu.h"
#include "app/screens_area.h"
#include "console/console.h"
#include "input/mouse.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/document.h"
#include "viewer/viewer.h"

namespace app {

int run_program() {
    console::cursor_shape(console::kCursorHidden);
    // Without the two windows the viewer has nothing to draw in; stop the same
    // way as any other shortage of memory.
    if (!viewer::construct_viewer_windows(nullptr, nullptr)) {
        screen::fatal_error("ERROR: Not enuff memory!");
    }
    // The program's one document: the block built into its image.
    viewer::Document document = viewer::document_startup(document_block());
    console::clear_screen();
    opening_menu(document);
    closing_screen();
    console::clear_screen();
    console::cursor_shape(console::kCursorNormal);
    screen::set_bg(screen::g_full_screen, 0);
    screen::write_pipe_coded(screen::g_full_screen, farewell_line(), 1, 1);
    if (input::g_mouse_present != 0) {
        input::set_mouse_sensitivity(50, 50);
    }
    return 0;
}

}  // namespace app
