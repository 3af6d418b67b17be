#pragma once

#include <cstddef>

namespace screen {

// The program's heap for window records and saved screen regions. A test can
// make it run dry: with g_heap_allocations_left at n >= 0, the next n requests
// succeed and every one after them fails; kHeapUnlimited (the start value)
// never fails.
constexpr long kHeapUnlimited = -1;
extern long g_heap_allocations_left;

// A block of `size` bytes, or null when the heap has none.
void* heap_take(std::size_t size);
void heap_release(void* block);

}  // namespace screen
