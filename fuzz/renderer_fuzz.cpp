// Drives the renderer with arbitrary drawing and block moves and checks the
// bytes it sends: never a control byte other than the ones it means to use
// (ESC, CR, LF, BS), and nothing at all for a frame that did not change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/terminal/renderer.h"
#include "fuzz/check.h"

namespace {

void check_bytes(const std::string& out) {
    for (const char c : out) {
        const auto b = static_cast<unsigned char>(c);
        fuzz::check(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n' || b == '\b');
        fuzz::check(b != 0x7F);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    console::RenderOptions options;
    options.truecolor = (data[0] & 1) != 0;
    options.utf8 = (data[0] & 2) != 0;
    options.background_erase = (data[0] & 4) != 0;
    const int columns = (data[0] & 8) != 0 ? 132 : console::kColumns;
    options.colour = (data[0] & 16) == 0;
    const int rows = (data[0] & 32) != 0 ? console::kMinimumRows : console::kRows;
    std::uint8_t screen[console::kCells * 2] = {};
    console::Renderer renderer;
    console::reset_renderer(renderer, options, console::place_screen(columns, rows, screen));
    console::Cursor cursor;
    std::string out;
    std::size_t i = 1;
    while (i + 4 <= size) {
        const std::uint8_t op = data[i];
        if (op < 160) {
            // Draw: a cell index and a character and attribute.
            const int index = ((op << 8) | data[i + 1]) % console::kCells;
            screen[2 * index] = data[i + 2];
            screen[2 * index + 1] = data[i + 3];
        } else if (op < 220) {
            // Move a block; some moves are out of range on purpose.
            const int top = 1 + data[i + 1] % 25;
            const int bottom = top + data[i + 2] % (26 - top);
            const bool full = (data[i + 3] & 1) != 0;
            const int left = full ? 1 : 1 + data[i + 3] % 80;
            const int right = full ? 80 : left + (data[i + 3] >> 1) % (81 - left);
            const int new_top = 1 + (data[i + 3] + data[i + 1]) % 25;
            // The bytes go before the console moves the cells.
            console::render_move(renderer, screen, left, top, right, bottom, left, new_top, out);
            console::copy_rectangle(screen, left, top, right, bottom, left, new_top);
        } else {
            cursor.visible = (op & 1) != 0;
            cursor.column = 1 + data[i + 1] % 80;
            cursor.row = 1 + data[i + 2] % 25;
            console::render_frame(renderer, screen, cursor, out);
            check_bytes(out);
            out.clear();
            console::render_frame(renderer, screen, cursor, out);
            fuzz::check(out.empty());
        }
        i += 4;
    }
    console::render_frame(renderer, screen, cursor, out);
    check_bytes(out);
    return 0;
}
