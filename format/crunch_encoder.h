#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/screen_image.h"

namespace format {

enum class ImageForm {
    // The fewest bytes that leave exactly the image's cells on the screen.
    kShortest,
    // The form of the program's stored images: it opens by setting white on
    // black (15 on 0) whatever the first cell needs, gives every one of the
    // 25 rows its next-row code (the empty rows at the end too) and closes
    // with foreground 0.
    kStored,
};

// The crunched bytes of `image`. Every unwritten cell must lie at the end of
// its row (rows_are_writable tells); the format has no code that skips one.
std::vector<std::uint8_t> encode(const ScreenImage& image, ImageForm form);

// The first cell (0-based index) that is written after an unwritten cell of
// its row, or -1 when every row's unwritten cells come at its end.
int first_unreachable_cell(const ScreenImage& image);

// What the program's decoder makes of `bytes`: the cells it writes, and the
// cells it leaves alone as unwritten.
ScreenImage decode(const std::vector<std::uint8_t>& bytes);

// A C++ source that defines the byte array `name` (which may carry a
// namespace, as in app::kMenuImage) and `name`Length, its length.
std::string cpp_source(const std::vector<std::uint8_t>& bytes, const std::string& name,
                       const std::string& source_name);

}  // namespace format
