// What the browser test's build of the page adds to the program: functions
// the test calls from the page's JavaScript. The page a site serves has
// none of them.

#include <emscripten/emscripten.h>

#include "screen/heap.h"

// Called before main (from Module.onRuntimeInitialized), every request of the
// program's heap fails from then on, as on a machine without the memory: the
// page's test reaches the program's end on a shortage of memory this way.
extern "C" EMSCRIPTEN_KEEPALIVE void doxview_heap_run_dry() {
    screen::g_heap_allocations_left = 0;
}
