#include "viewer/export.h"

namespace viewer {

// Placeholder until the export lands.
std::uint8_t export_document() {
    return 0;
}

}  // namespace viewer
