#pragma once

#include <cstdint>

#include "format/screens_area.h"

namespace app {

// The program's own screens are format::g_screens_area, which the source
// doxpack generates at build time from data/menu.screen, data/closing.screen
// and data/farewell.txt defines.

// A crunched screen read in place in the screens area.
struct StoredImage {
    const std::uint8_t* bytes = nullptr;
    std::uint16_t length = 0;
};

// The screens of a screens area read in place: of `area`
// (format::kScreensAreaBytes, another reader's), or of the program's own
// when it is null.
StoredImage menu_image(const std::uint8_t* area = nullptr);
StoredImage closing_image(const std::uint8_t* area = nullptr);

// The farewell line with its pipe colour codes, NUL-terminated in its room.
const char* farewell_line(const std::uint8_t* area = nullptr);

// The code page the reader's document, screens and farewell line are
// written in: the area's record, 437 where it holds 0 or a number the
// program does not know.
int code_page(const std::uint8_t* area = nullptr);
// Whether a screens area (`area`, or the program's own when null) is the
// one the program was built with: the stock reader, not one that doxpack
// gave screens of its own.
bool screens_are_stock(const std::uint8_t* area = nullptr);

// The line the program ends with when ASCII.DOX cannot be opened, by the
// screens area as above: the stock reader's own, the one stored with the
// screens, or, for a reader with screens of its own but no such line, one
// that names no game.
const char* export_failure_line(const std::uint8_t* area = nullptr);

}  // namespace app
