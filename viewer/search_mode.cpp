#include "viewer/search_mode.h"

namespace viewer {

// Placeholder until search lands.
void search_mode() {}

}  // namespace viewer
