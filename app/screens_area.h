#pragma once

#include <cstdint>

#include "format/screens_area.h"

namespace app {

using ScreensArea = format::ScreensArea;

// Defined in the source doxpack generates at build time from data/menu.screen,
// data/closing.screen and data/farewell.txt. Not const, for the reason the
// document area is not: doxpack may rewrite it in the built executable.
extern ScreensArea g_screens_area;

// A crunched screen read in place in the screens area.
struct StoredImage {
    const std::uint8_t* bytes = nullptr;
    std::uint16_t length = 0;
};

StoredImage menu_image();
StoredImage closing_image();

// The farewell line with its pipe colour codes, NUL-terminated in its room.
const char* farewell_line();

// The digest of the screens area the program was built with, in the source
// doxpack generates beside it; doxpack rewrites only the area.
extern const std::uint64_t kStockScreensDigest;

// Whether the screens area is still the one the program was built with:
// the stock reader, not one that doxpack gave screens of its own.
bool screens_are_stock();

// The line the program ends with when ASCII.DOX cannot be opened: the
// stock reader's own, the one stored with the screens, or, for a reader
// with screens of its own but no such line, one that names no game.
const char* export_failure_line();

}  // namespace app
