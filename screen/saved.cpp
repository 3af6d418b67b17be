/*
 * Keeps the screen cells under a window, border included, in a heap buffer and puts them back when
 * it closes. open takes a free slot, saves the region before the bevel is drawn over it, and notes
 * the slot number in the window; close uses that number to restore the cells and free the slot.
 * Overlapping windows need closing in reverse order of opening, or a later restore brings back the
 * image of one already closed.
 */
#include "screen/saved.h"

#include <cstring>

#include "console/console.h"
#include "screen/heap.h"

namespace screen {

namespace {

struct SaveSlot {
    // Owned by the slot until close or reset_slots releases it.
    std::uint8_t* cells = nullptr;
    bool in_use = false;
};

SaveSlot g_slots[kSaveSlots + 1];  // slot 0 stands for "none" and is never used

// Calls `visit` with the buffer position and screen offset of every cell of
// the window's region, row by row from top to bottom, left to right.
template <typename Visit>
void for_each_region_cell(const TextWindow& window, Visit visit) {
    std::size_t position = 0;
    for (std::int16_t row = window.top; row <= window.bottom; ++row) {
        for (std::int16_t column = window.left; column <= window.right; ++column) {
            visit(position, cell_offset(column, row));
            position += 2;
        }
    }
}

bool visible(std::int16_t offset) {
    return offset >= 0 && offset < console::kCells;
}

}  // namespace

// save_region and open have no recovery path after this call, so they rely on end_process not
// returning.
void fatal_error(const char* message) {
    console::clear_screen();
    console::cursor_shape(console::kCursorNormal);
    console::print_stdout(message);
    console::end_process(255);
}

// The slot must hold no buffer yet, as its pointer is overwritten without a release.
void save_region(TextWindow& window, std::int16_t slot) {
    // The 2s add the border: a 10 by 1 window needs 2 * 3 * 12 = 72 bytes.
    const auto size = static_cast<std::uint16_t>(2 * (window.height + 2) * (window.width + 2));
    auto* cells = static_cast<std::uint8_t*>(heap_take(size));
    g_slots[slot].cells = cells;
    if (cells == nullptr) {
        fatal_error("ERROR: Not enuff memory!");
    }
    for_each_region_cell(window, [&](std::size_t position, std::int16_t offset) {
        if (position + 1 >= size) {
            return;
        }
        // Cells beyond the screen are kept as blanks so that a restore has
        // something defined to skip over.
        cells[position] = visible(offset) ? console::g_screen[2 * offset] : 0;
        cells[position + 1] = visible(offset) ? console::g_screen[2 * offset + 1] : 0;
    });
}

// The buffer records no geometry, so the window must have the same bounds and size as when it was
// saved.
void restore_region(TextWindow& window, std::int16_t slot) {
    const std::uint8_t* cells = g_slots[slot].cells;
    if (cells == nullptr) {
        return;
    }
    const auto size = static_cast<std::uint16_t>(2 * (window.height + 2) * (window.width + 2));
    for_each_region_cell(window, [&](std::size_t position, std::int16_t offset) {
        if (position + 1 >= size || !visible(offset)) {
            return;
        }
        console::g_screen[2 * offset] = cells[position];
        console::g_screen[2 * offset + 1] = cells[position + 1];
    });
}

void open(TextWindow& window, std::int16_t save_flag) {
    // With any other flag only the bevel is drawn and save_slot is left as it was.
    if (save_flag == 1) {
        std::int16_t slot = 0;
        for (std::int16_t candidate = 1; candidate <= kSaveSlots; ++candidate) {
            if (!g_slots[candidate].in_use) {
                slot = candidate;
                break;
            }
        }
        // Still 0 after the search means every slot is taken.
        if (slot == 0) {
            fatal_error("ERROR: Unknown error!");
        }
        save_region(window, slot);
        window.save_slot = slot;
        g_slots[slot].in_use = true;
    }
    draw_bevel(window);
}

void close(TextWindow& window) {
    const std::int16_t slot = window.save_slot;
    // A window that saved nothing has nothing to put back.
    if (slot < 1 || slot > kSaveSlots) {
        return;
    }
    restore_region(window, slot);
    heap_release(g_slots[slot].cells);
    g_slots[slot].cells = nullptr;
    g_slots[slot].in_use = false;
    // Clearing the number makes a second close do nothing, even if another window has since taken
    // the slot.
    window.save_slot = 0;
}

void message_box(const char* text, std::int16_t x, std::int16_t y, std::int16_t fg, std::int16_t bg,
                 std::int16_t milliseconds) {
    const auto length = to16(static_cast<long>(std::strlen(text)));
    // An x of 0 asks for centring: on 80 columns, a 20-character text gets x = 30.
    if (x == 0) {
        x = to16((console::kColumns - length) / 2);
    }
    TextWindow window{};
    construct_window(&window, to16(x - 1), to16(y - 1), length, 1, fg, bg);
    open(window, 1);
    write_text(window, text, 1, 1);
    console::announce_message_box(text);
    console::console_char('\a');
    // A time of 0 keeps the box up until a key is read.
    if (milliseconds != 0) {
        console::delay(milliseconds);
    } else {
        console::read_key();
    }
    close(window);
}

bool slot_in_use(int slot) {
    // The range is tested first so that a bad number never indexes the table.
    return slot >= 1 && slot <= kSaveSlots && g_slots[slot].in_use;
}

// Drops the buffers without restoring the screen. A window still open keeps its slot number, but
// closing it restores nothing while that slot stays empty.
void reset_slots() {
    for (SaveSlot& slot : g_slots) {
        heap_release(slot.cells);
        slot = SaveSlot{};
    }
}

}  // namespace screen
