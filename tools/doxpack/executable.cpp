#include "tools/doxpack/executable.h"

#include <algorithm>
#include <iterator>

namespace doxpack {

namespace {

// ELF header fields and the values this reader needs, by their offsets in
// the identification bytes and in the 32-bit and 64-bit headers.
constexpr std::uint8_t kMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kClassAt = 4;  // 1: 32-bit, 2: 64-bit
constexpr std::size_t kDataAt = 5;   // 1: little-endian, 2: big-endian
constexpr std::size_t kVersionAt = 6;
constexpr std::uint16_t kTypeExecutable = 2;
constexpr std::uint16_t kTypeShared = 3;  // position-independent executables
constexpr std::uint32_t kSegmentLoad = 1;
constexpr std::uint32_t kSegmentWritable = 2;
constexpr std::uint32_t kSectionNoBits = 8;  // occupies no file bytes (.bss)
constexpr std::uint64_t kSectionWrite = 1;
constexpr std::uint64_t kSectionAlloc = 2;

// Reads fixed-width fields of one byte order; every read is checked
// against the image's end, and a read past it sets `cut`.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> image, bool big_endian)
        : image_(image), big_endian_(big_endian) {}

    std::uint64_t get(std::size_t at, std::size_t width) {
        if (at > image_.size() || width > image_.size() - at) {
            cut = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t byte = big_endian_ ? i : width - 1 - i;
            value = (value << 8) | image_[at + byte];
        }
        return value;
    }

    bool cut = false;

  private:
    std::span<const std::uint8_t> image_;
    bool big_endian_;
};

// Offsets and widths of the fields read, for one ELF class.
struct Layout {
    std::size_t header;   // size of the ELF header
    std::size_t address;  // width of addresses and offsets
    std::size_t phoff, shoff, phentsize, phnum, shentsize, shnum;
    std::size_t segment;  // size of a program header
    std::size_t p_flags, p_offset, p_filesz;
    std::size_t section;  // size of a section header
    std::size_t sh_type, sh_flags, sh_offset, sh_size;
};
constexpr Layout kElf32{52, 4, 28, 32, 42, 44, 46, 48, 32, 24, 4, 16, 40, 4, 8, 16, 20};
constexpr Layout kElf64{64, 8, 32, 40, 54, 56, 58, 60, 56, 4, 8, 32, 64, 4, 8, 24, 32};

// Whether [offset, offset + size) lies inside [start, start + length).
bool holds(std::uint64_t start, std::uint64_t length, std::size_t offset, std::size_t size) {
    return offset >= start && offset - start <= length && size <= length - (offset - start);
}

// Whether a table of `count` entries of `entry` bytes at `at` ends inside
// the file.
bool table_fits(std::uint64_t at, std::uint64_t count, std::uint64_t entry, std::size_t file) {
    return at <= file && count <= (file - at) / entry;
}

}  // namespace

std::optional<std::string> check_executable(std::span<const std::uint8_t> image, std::size_t offset,
                                            std::size_t size) {
    if (image.size() < 16 || !std::equal(std::begin(kMagic), std::end(kMagic), image.begin())) {
        return "it is not an ELF executable";
    }
    if ((image[kClassAt] != 1 && image[kClassAt] != 2) ||
        (image[kDataAt] != 1 && image[kDataAt] != 2) || image[kVersionAt] != 1) {
        return "its ELF header is damaged";
    }
    const Layout& layout = image[kClassAt] == 1 ? kElf32 : kElf64;
    Reader read(image, image[kDataAt] == 2);
    const std::size_t width = layout.address;
    if (image.size() < layout.header) {
        return "it is cut short inside its ELF header";
    }
    const auto type = read.get(16, 2);
    if (type != kTypeExecutable && type != kTypeShared) {
        return "it is an ELF file but not an executable";
    }
    const std::uint64_t phoff = read.get(layout.phoff, width);
    const std::uint64_t shoff = read.get(layout.shoff, width);
    const std::uint64_t phnum = read.get(layout.phnum, 2);
    std::uint64_t shnum = read.get(layout.shnum, 2);
    if (read.get(layout.phentsize, 2) != layout.segment || phnum == 0) {
        return "its program headers are missing or damaged";
    }
    if (!table_fits(phoff, phnum, layout.segment, image.size())) {
        return "it is cut short: its program headers end past its last byte";
    }
    if (shoff == 0 || read.get(layout.shentsize, 2) != layout.section) {
        return "its section headers are missing or damaged";
    }
    if (shnum == 0) {
        // More sections than 16 bits count: the first header's size holds
        // the number.
        shnum = read.get(shoff + layout.sh_size, width);
    }
    if (!table_fits(shoff, shnum, layout.section, image.size())) {
        return "it is cut short: its section headers end past its last byte";
    }

    bool in_segment = false;
    for (std::uint64_t i = 0; i < phnum; ++i) {
        const std::uint64_t at = phoff + i * layout.segment;
        if (read.get(at, 4) != kSegmentLoad) {
            continue;
        }
        const std::uint64_t start = read.get(at + layout.p_offset, width);
        const std::uint64_t length = read.get(at + layout.p_filesz, width);
        if (start > image.size() || length > image.size() - start) {
            return "it is cut short: a part it loads ends past its last byte";
        }
        in_segment = in_segment || ((read.get(at + layout.p_flags, 4) & kSegmentWritable) != 0 &&
                                    holds(start, length, offset, size));
    }
    bool in_section = false;
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::uint64_t at = shoff + i * layout.section;
        const std::uint64_t type_of = read.get(at + layout.sh_type, 4);
        if (type_of == kSectionNoBits) {
            continue;
        }
        const std::uint64_t start = read.get(at + layout.sh_offset, width);
        const std::uint64_t length = read.get(at + layout.sh_size, width);
        if (start > image.size() || length > image.size() - start) {
            return "it is cut short: a section ends past its last byte";
        }
        const std::uint64_t flags = read.get(at + layout.sh_flags, width);
        in_section = in_section || ((flags & (kSectionWrite | kSectionAlloc)) ==
                                        (kSectionWrite | kSectionAlloc) &&
                                    holds(start, length, offset, size));
    }
    if (read.cut) {
        return "it is cut short inside its headers";
    }
    if (!in_segment || !in_section) {
        return "its document area is not in the program's initialised data";
    }
    return std::nullopt;
}

}  // namespace doxpack
