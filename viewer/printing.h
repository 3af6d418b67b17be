#pragma once

namespace viewer {

// F2 in the viewer: prints the whole document when the printer is ready.
void print_document();

}  // namespace viewer
