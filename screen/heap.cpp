/*
 * Wraps malloc and free behind a countdown that can make requests fail.
 */
#include "screen/heap.h"

#include <cstdlib>

namespace screen {

long g_heap_allocations_left = kHeapUnlimited;

void* heap_take(std::size_t size) {
    if (g_heap_allocations_left == 0) {
        return nullptr;
    }
    if (g_heap_allocations_left > 0) {
        --g_heap_allocations_left;
    }
    // malloc(0) may return null, which would look like an exhausted heap.
    return std::malloc(size == 0 ? 1 : size);
}

void heap_release(void* block) {
    std::free(block);
}

}  // namespace screen
