#include "viewer/printing.h"

namespace viewer {

// Placeholder until printing lands.
void print_document() {}

}  // namespace viewer
