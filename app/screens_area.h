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

// The code page the reader's document, screens and farewell line are
// written in: the area's record, 437 where it holds 0 or a number the
// program does not know.
int code_page();

}  // namespace app
