#include "format/crunch.h"

#include "format/screen_image.h"

namespace format {

namespace {

constexpr int kScreenCells = kCells;
constexpr int kRowCells = kColumns;

using namespace crunch_code;

// Writes `count` cells from `position` on. Linear writing goes on past the
// row's end; cells beyond the last one of the screen are dropped, so that no
// byte string can reach outside the buffer.
void write_cells(std::uint8_t* destination, long& position, int count, std::uint8_t character,
                 std::uint8_t attribute) {
    for (int i = 0; i < count; ++i, ++position) {
        if (position < kScreenCells) {
            destination[2 * position] = character;
            destination[2 * position + 1] = attribute;
        }
    }
}

}  // namespace

void decode_crunched(const std::uint8_t* image, std::uint16_t length, std::uint8_t* destination) {
    std::uint8_t attribute = 0;
    // Cell indexes; long, because a string of row advances and runs may carry
    // them far past the screen's end before the length is used up.
    long position = 0;
    long row_start = 0;
    std::uint16_t next = 0;
    while (next < length) {
        const std::uint8_t code = image[next++];
        if (code >= kFirstCharacter) {
            write_cells(destination, position, 1, code, attribute);
        } else if (code <= kLastForeground) {
            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | code);
        } else if (code <= kLastBackground) {
            attribute =
                static_cast<std::uint8_t>(((code - kFirstBackground) << 4) | (attribute & 0x8F));
        } else if (code == kNextRow) {
            row_start += kRowCells;
            position = row_start;
        } else if (code == kSpaceRun) {
            // A run whose operand lies beyond the length is incomplete: dropped.
            if (length - next < 1) {
                break;
            }
            const int count = image[next++] + 1;
            write_cells(destination, position, count, kSpace, attribute);
        } else if (code == kCharacterRun) {
            if (length - next < 2) {
                break;
            }
            const int count = image[next++] + 1;
            const std::uint8_t character = image[next++];
            write_cells(destination, position, count, character, attribute);
        } else if (code == kBlinkToggle) {
            attribute ^= 0x80;
        }
        // 28-31 take one byte and do nothing.
    }
}

}  // namespace format
