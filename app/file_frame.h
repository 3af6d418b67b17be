#pragma once

#include "app/main_sequence.h"
#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace app {

// The program around a text file: straight into the viewer and out at Esc
// onto a cleared screen, or, framed, the file's menu, the viewer or the
// export, the file's closing screen and its farewell line. The viewer reads
// in `windows` and searches with `search`.
void run_file(viewer::Document& document, const viewer::ViewerScreen& windows,
              viewer::SearchState& search, const ProgramStart& start);

// The file's own screens, with its name written in their rooms.
void file_menu(viewer::Document& document, const viewer::ViewerScreen& windows,
               viewer::SearchState& search, const ProgramStart& start);
void file_closing_screen(const std::string& file_name);
// The farewell line after a file, on screen row 1.
void write_file_farewell(const std::string& file_name);

}  // namespace app
