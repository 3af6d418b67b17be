#include "app/main_sequence.h"

#include <algorithm>
#include <optional>

#include "app/document_area.h"
#include "app/file_frame.h"
#include "app/menu.h"
#include "app/screens_area.h"
#include "console/console.h"
#include "input/mouse.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer.h"
#include "viewer/viewer_screen.h"

namespace app {

namespace {

// Gives the viewer's window records back to the heap however the run ends:
// at its end, or when a face that runs the program inside another process's
// life (doxshot, the tests) ends it from within by unwinding.
class WindowsReleasedAtEnd {
  public:
    explicit WindowsReleasedAtEnd(const viewer::ViewerScreen& windows) : windows_(windows) {}
    WindowsReleasedAtEnd(const WindowsReleasedAtEnd&) = delete;
    WindowsReleasedAtEnd& operator=(const WindowsReleasedAtEnd&) = delete;
    WindowsReleasedAtEnd(WindowsReleasedAtEnd&&) = delete;
    WindowsReleasedAtEnd& operator=(WindowsReleasedAtEnd&&) = delete;
    ~WindowsReleasedAtEnd() {
        screen::release_window(&windows_.text);
        screen::release_window(&windows_.status);
    }

  private:
    const viewer::ViewerScreen& windows_;
};

}  // namespace

viewer::LineNumber first_top_line(const viewer::Document& document, long first_line) {
    const long last_page = document.line_count - document.page_lines;
    const long top = std::min(first_line - 1, last_page);
    return static_cast<viewer::LineNumber>(std::max(top, 0L));
}

void give_screen_back() {
    console::clear_screen();
    console::cursor_shape(console::kCursorNormal);
    if (input::g_mouse_present != 0) {
        input::set_mouse_sensitivity(50, 50);
    }
}

int run_program(const ProgramStart& start) {
    console::select_code_page(start.code_page != 0 ? start.code_page
                                                   : code_page(start.screens_area));
    console::cursor_shape(console::kCursorHidden);
    // Without the two windows the viewer has nothing to draw in; stop the same
    // way as any other shortage of memory.
    const std::optional<viewer::ViewerScreen> windows =
        viewer::construct_viewer_screen(nullptr, nullptr);
    if (!windows) {
        screen::fatal_error("ERROR: Not enuff memory!");
    }
    const WindowsReleasedAtEnd released(*windows);
    // The search settings last the whole run: each search dialog opens on
    // the text and the case choice that the one before it left.
    viewer::SearchState search;
    // The program's one document: the one built into its image, unless it
    // was given one to show.
    viewer::Document built_in = program_document();
    viewer::Document& document = start.document != nullptr ? *start.document : built_in;
    console::clear_screen();
#if !defined(__EMSCRIPTEN__)
    // The page shows packed documents only: the pager's code stays out of it.
    if (!start.file_name.empty()) {
        run_file(document, *windows, search, start);
        return 0;
    }
#endif
    if (start.view_only) {
        viewer::run_viewer(document, *windows, search, first_top_line(document, start.first_line));
        give_screen_back();
    } else {
        opening_menu(document, *windows, search, start.first_line, menu_image(start.screens_area),
                     export_failure_line(start.screens_area));
        closing_screen(closing_image(start.screens_area));
        console::clear_screen();
        console::cursor_shape(console::kCursorNormal);
        screen::set_bg(screen::g_full_screen, 0);
        screen::write_pipe_coded(screen::g_full_screen, farewell_line(start.screens_area), 1, 1);
        if (input::g_mouse_present != 0) {
            input::set_mouse_sensitivity(50, 50);
        }
    }
    return 0;
}

}  // namespace app
