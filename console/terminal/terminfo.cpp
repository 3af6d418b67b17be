#include "console/terminal/terminfo.h"

#include <bit>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

// ncurses' terminfo interface. Its header defines a macro for every
// capability name (columns, lines, bell...), so it comes last and this file
// uses nothing else.
#include <term.h>

namespace console {

namespace {

constexpr int kSampleRow = 11;  // row 12 and column 22, counted from 0
constexpr int kSampleColumn = 21;

bool has_string(const char* value) {
    // tigetstr answers -1 for a name that is not a string capability.
    return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

// How far below its caller the terminfo library's reader takes the stack:
// it reads the entry into a buffer of 32 kB there.
constexpr std::uintptr_t kReaderStackBytes = std::uintptr_t{64} << 10;

// Hands back the stack pages below this function's frame, which the
// reader wrote once at start and which would otherwise stay in the
// program's memory for the whole run. Nothing lives below the stack
// pointer of a function that is about to return, so the page holding this
// frame and the one below it (for madvise's own call) are kept and the
// rest come back as zero pages if the stack ever grows that far again.
// Never inlined: its frame must lie below its caller's.
[[gnu::noinline]] void release_stack_below() {
    volatile char here = 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(&here) & ~(page - 1)) - page;
    // Where the range runs past the bottom of the stack's mapping, madvise
    // answers ENOMEM after handing back the part that is mapped.
    ::madvise(std::bit_cast<void*>(end - kReaderStackBytes), kReaderStackBytes, MADV_DONTNEED);
}

std::optional<TerminfoEntry> read_entry(const std::string& name) {
    // setupterm refuses a generic entry (gn, with nothing to address the
    // cursor) just as it refuses a name it does not know, but it has read
    // the entry's names into ttytype by then.
    ttytype[0] = '\0';
    int status = 0;
    const bool loaded = setupterm(name.c_str(), -1, &status) == 0 || status == 1;
    if (!loaded || cur_term == nullptr) {
        if (status == 0 && ttytype[0] != '\0') {
            TerminfoEntry generic;
            generic.generic = true;
            return generic;
        }
        return std::nullopt;
    }
    TerminfoEntry entry;
    entry.is_hard_copy = flag("hc");
    entry.generic = flag("gn");
    entry.background_erase = flag("bce");
    entry.colours = tigetnum("colors");
    entry.reverse_video = has_string(tigetstr("rev"));
    entry.bold = has_string(tigetstr("bold"));
    entry.blink = has_string(tigetstr("blink"));
    const char* address = tigetstr("cup");
    if (has_string(address)) {
        const char* sample = tiparm(address, kSampleRow, kSampleColumn);
        if (sample != nullptr) {
            entry.cursor_address_sample = sample;
        }
    }
    del_curterm(cur_term);
    return entry;
}

}  // namespace

// The reader's stack is handed back whether it found the entry or not.
std::optional<TerminfoEntry> read_terminfo(const std::string& name) {
    std::optional<TerminfoEntry> entry = read_entry(name);
    release_stack_below();
    return entry;
}

}  // namespace console
