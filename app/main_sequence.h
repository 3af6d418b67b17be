#pragma once

#include <cstdint>

#include "viewer/document.h"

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
    // The code page of the document given; 0 for the reader's own.
    int code_page = 0;
};

// The program from the hidden cursor to the farewell line; returns the exit
// status of a normal run (0). Fatal errors end the process inside it. The
// viewer's windows and the search settings are made here and last the run.
int run_program(const ProgramStart& start = {});

// The top line that puts line `first_line` (from 1) at the top of the page,
// or the last page when the document ends before a page from there is full.
viewer::LineNumber first_top_line(const viewer::Document& document, long first_line);

}  // namespace app
