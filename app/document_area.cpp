#include "app/document_area.h"

#if !defined(__EMSCRIPTEN__)
#include <link.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstddef>

#include "format/numbers.h"

namespace app {

// AddressSanitizer would put a red zone after the header in its section,
// where doxpack puts the document that the program then reads.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOXVIEW_NOT_INSTRUMENTED __attribute__((no_sanitize("address")))
#endif
#endif
#ifndef DOXVIEW_NOT_INSTRUMENTED
#define DOXVIEW_NOT_INSTRUMENTED
#endif

// `used` keeps the header when nothing seems to read it; the linker script
// of the program keeps its section and puts it last.
__attribute__((section(".doxview_extended"), used))
DOXVIEW_NOT_INSTRUMENTED const format::ExtendedHeader g_extended_document = {
    {'d', 'o', 'x', 'v', 'i', 'e', 'w', ':', 'e', 'x', 't', 'e', 'n', 'd', 'e', 'd'},
    format::kExtendedHeaderBytes,
    0,
    format::kExtendedHeaderBytes,
    0,
};

bool (*g_await_document)(viewer::Document& document, bool whole) = nullptr;
viewer::TextFeed* g_document_feed = nullptr;

namespace {

// The header's address, hidden from the optimiser: the header is const and
// known at compile time, and without the asm its line count would read as
// the 0 it was linked with.
const std::uint8_t* extended_header() {
    const auto* header = reinterpret_cast<const std::uint8_t*>(&g_extended_document);
    asm volatile("" : "+r"(header));
    return header;
}

#if !defined(__EMSCRIPTEN__)

// The loadable segment that holds `address`, as the loader mapped it.
struct MappedSegment {
    std::uint64_t file_offset = 0;
    std::uint64_t file_bytes = 0;
    std::uint64_t address = 0;  // where its first byte is in memory
    bool found = false;
};

MappedSegment segment_holding(const void* address) {
    struct Search {
        std::uintptr_t wanted;
        MappedSegment segment;
    } search{reinterpret_cast<std::uintptr_t>(address), {}};
    // The program is the first object the loader reports.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& wanted = *static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
                if (header.p_type == PT_LOAD && wanted.wanted >= start &&
                    wanted.wanted < start + header.p_memsz) {
                    wanted.segment = {header.p_offset, header.p_filesz, start, true};
                    return 1;
                }
            }
            return 1;
        },
        &search);
    return search.segment;
}

#endif

}  // namespace

const std::uint8_t* document_block() {
    const std::uint8_t* block = format::g_document_area.blocks[0];
    // The empty asm hides where the pointer came from: the compiler cannot
    // prove what the bytes are, so every read goes to the image as it is on
    // disk, even after doxpack has rewritten block 1.
    asm volatile("" : "+r"(block));
    return block;
}

const std::uint8_t* extended_document() {
    const std::uint8_t* header = extended_header();
    return format::extended_line_count(header) != 0 ? header : nullptr;
}

viewer::Document program_document() {
    if (const std::uint8_t* extended = extended_document()) {
        return viewer::document_extended(extended);
    }
    return viewer::document_startup(document_block());
}

std::optional<std::string> check_program_file() {
#if defined(__EMSCRIPTEN__)
    return std::nullopt;
#else
    const std::uint8_t* header = extended_header();
    const MappedSegment segment = segment_holding(header);
    if (!segment.found) {
        return std::string(
            "the program file is damaged: it has no segment for its extended document");
    }
    struct stat status {};
    if (::stat("/proc/self/exe", &status) != 0) {
        return std::nullopt;
    }
    const auto file_bytes = static_cast<std::uint64_t>(status.st_size);
    if (segment.file_offset > file_bytes || segment.file_bytes > file_bytes - segment.file_offset) {
        return "the program file is cut short: its extended document ends at byte " +
               format::with_thousands(segment.file_offset + segment.file_bytes) +
               ", past its last byte (" + format::with_thousands(file_bytes) + ")";
    }
    // The header lies in the segment; what follows it must too.
    const std::uint64_t before = reinterpret_cast<std::uintptr_t>(header) - segment.address;
    const std::uint64_t room = segment.file_bytes - std::min(before, segment.file_bytes);
    if (room < format::kExtendedHeaderBytes) {
        return "the program file is damaged: its extended document's header is not all in it";
    }
    if (format::extended_line_count(header) == 0) {
        return std::nullopt;
    }
    const std::uint64_t bytes = format::extended_document_bytes(header);
    if (bytes > room) {
        return "the program file is damaged: its extended document claims " +
               format::with_thousands(bytes) + " bytes, but its segment holds " +
               format::with_thousands(room);
    }
    // The lines are the packer's, as block 1's are; what the header says of
    // where they lie is held to the document, so that no read leaves it.
    const std::uint64_t index = format::extended_index_offset(header);
    const std::uint64_t count = format::extended_line_count(header);
    const std::uint64_t text = format::extended_text_bytes(header);
    if (index < format::kExtendedHeaderBytes || index > bytes || count > (bytes - index) / 4 ||
        text > index - format::kExtendedHeaderBytes) {
        return "the program file is damaged: its extended document's header does not fit its " +
               format::with_thousands(bytes) + " bytes";
    }
    return std::nullopt;
#endif
}

}  // namespace app
