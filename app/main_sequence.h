#pragma once

#include <cstdint>
#include <string>

#include "viewer/document.h"
#include "viewer/pager.h"

namespace app {

// How a run begins: which document, and where.
struct ProgramStart {
    // The document to show instead of the one built into the program.
    viewer::Document* document = nullptr;
    // The screens to show instead of the program's own: a screens area
    // (format::kScreensAreaBytes) read in place, such as another reader's.
    const std::uint8_t* screens_area = nullptr;
    // Straight to the viewer, and out at Esc onto a cleared screen, without
    // the menu, the closing screen and the farewell line.
    bool view_only = false;
    // The line, counted from 1, that the viewer opens at.
    long first_line = 1;
    // The text file the document was read from, named as the user gave it
    // ("-" for standard input), or empty for the built-in document. A file
    // opens in the viewer and ends at Esc, as a pager does; it never shows
    // the built-in document's screens.
    std::string file_name;
    // With a file: the program's own menu, closing screen and farewell line
    // around it.
    bool framed = false;
    // With a file: the rest of it, when it is read as the reader goes.
    viewer::TextFeed* feed = nullptr;
    // The code page of the document given; 0 for the reader's own.
    int code_page = 0;
};

// The program from the hidden cursor to the farewell line; returns the exit
// status of a normal run (0). Fatal errors end the process inside it. The
// viewer's windows and the search settings are made here and last the run.
int run_program(const ProgramStart& start = {});

// After a run that shows no farewell line: the screen cleared, the normal
// cursor, the mouse as it was before the viewer.
void give_screen_back();

// The top line that puts line `first_line` (from 1) at the top of the page,
// or the last page when the document ends before a page from there is full.
viewer::LineNumber first_top_line(const viewer::Document& document, long first_line);

}  // namespace app
