/*
 * Assigns the shared globals in place, so references already held to g_full_screen stay valid.
 */
#include "screen/state.h"

#include "screen/heap.h"
#include "screen/saved.h"
#include "screen/window.h"

namespace screen {

void reset_screen_state() {
    reset_slots();
    g_heap_allocations_left = kHeapUnlimited;
    g_full_screen = full_screen_window();
}

}  // namespace screen
