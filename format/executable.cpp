#include "format/executable.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#include "format/extended_document.h"

namespace format {

namespace {

// A field of a header: where it lies in its record and how wide it is.
struct Field {
    std::size_t at;
    std::size_t width;
};

// The fields read, for one ELF class, taken from <elf.h>'s records.
struct Layout {
    std::size_t header;  // size of the ELF header
    Field type, phoff, shoff, phentsize, phnum, shentsize, shnum;
    std::size_t segment;  // size of a program header
    Field p_type, p_flags, p_offset, p_filesz, p_vaddr, p_memsz, p_align;
    std::size_t section;  // size of a section header
    Field sh_type, sh_flags, sh_offset, sh_size, sh_addr;
};

// The fields of one ELF class, where its records in <elf.h> put them.
template <typename Header, typename Segment, typename Section>
constexpr Layout layout_of() {
    return Layout{
        sizeof(Header),
        Field{offsetof(Header, e_type), sizeof(Header::e_type)},
        Field{offsetof(Header, e_phoff), sizeof(Header::e_phoff)},
        Field{offsetof(Header, e_shoff), sizeof(Header::e_shoff)},
        Field{offsetof(Header, e_phentsize), sizeof(Header::e_phentsize)},
        Field{offsetof(Header, e_phnum), sizeof(Header::e_phnum)},
        Field{offsetof(Header, e_shentsize), sizeof(Header::e_shentsize)},
        Field{offsetof(Header, e_shnum), sizeof(Header::e_shnum)},
        sizeof(Segment),
        Field{offsetof(Segment, p_type), sizeof(Segment::p_type)},
        Field{offsetof(Segment, p_flags), sizeof(Segment::p_flags)},
        Field{offsetof(Segment, p_offset), sizeof(Segment::p_offset)},
        Field{offsetof(Segment, p_filesz), sizeof(Segment::p_filesz)},
        Field{offsetof(Segment, p_vaddr), sizeof(Segment::p_vaddr)},
        Field{offsetof(Segment, p_memsz), sizeof(Segment::p_memsz)},
        Field{offsetof(Segment, p_align), sizeof(Segment::p_align)},
        sizeof(Section),
        Field{offsetof(Section, sh_type), sizeof(Section::sh_type)},
        Field{offsetof(Section, sh_flags), sizeof(Section::sh_flags)},
        Field{offsetof(Section, sh_offset), sizeof(Section::sh_offset)},
        Field{offsetof(Section, sh_size), sizeof(Section::sh_size)},
        Field{offsetof(Section, sh_addr), sizeof(Section::sh_addr)},
    };
}

constexpr Layout kElf32 = layout_of<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>();
constexpr Layout kElf64 = layout_of<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>();

// Reads fields of one byte order; every read is checked against the
// image's end, and a read past it sets `cut`.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> image, bool big_endian)
        : image_(image), big_endian_(big_endian) {}

    // The field of the record that starts at `record`.
    std::uint64_t get(std::uint64_t record, Field field) {
        if (record > image_.size() || field.at > image_.size() - record ||
            field.width > image_.size() - record - field.at) {
            cut = true;
            return 0;
        }
        const std::size_t at = static_cast<std::size_t>(record) + field.at;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < field.width; ++i) {
            const std::size_t byte = big_endian_ ? i : field.width - 1 - i;
            value = (value << 8) | image_[at + byte];
        }
        return value;
    }

    bool cut = false;

  private:
    std::span<const std::uint8_t> image_;
    bool big_endian_;
};

// Writes fields of one byte order into an image whose headers have been
// read and checked already.
class Writer {
  public:
    Writer(std::span<std::uint8_t> image, bool big_endian)
        : image_(image), big_endian_(big_endian) {}

    void set(std::uint64_t record, Field field, std::uint64_t value) {
        const std::size_t at = static_cast<std::size_t>(record) + field.at;
        for (std::size_t i = 0; i < field.width; ++i) {
            const std::size_t byte = big_endian_ ? field.width - 1 - i : i;
            image_[at + byte] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

  private:
    std::span<std::uint8_t> image_;
    bool big_endian_;
};

// Whether [offset, offset + size) lies inside [start, start + length).
bool holds(std::uint64_t start, std::uint64_t length, std::size_t offset, std::size_t size) {
    return offset >= start && offset - start <= length && size <= length - (offset - start);
}

// Whether a table of `count` entries of `entry` bytes at `at` ends inside
// the file.
bool table_fits(std::uint64_t at, std::uint64_t count, std::uint64_t entry, std::size_t file) {
    return at <= file && count <= (file - at) / entry;
}

// Why the identification bytes are not those of an ELF file this reader
// knows: its magic, a class of 32 or 64 bits, a byte order, version 1.
std::optional<std::string> identification_fault(std::span<const std::uint8_t> image) {
    constexpr std::uint8_t kMagic[] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3};
    if (image.size() < EI_NIDENT ||
        !std::equal(std::begin(kMagic), std::end(kMagic), image.begin())) {
        return "it is not an ELF executable";
    }
    const std::uint8_t elf_class = image[EI_CLASS];
    const std::uint8_t data = image[EI_DATA];
    if ((elf_class != ELFCLASS32 && elf_class != ELFCLASS64) ||
        (data != ELFDATA2LSB && data != ELFDATA2MSB) || image[EI_VERSION] != EV_CURRENT) {
        return "its ELF header is damaged";
    }
    return std::nullopt;
}

// Where the program and section header tables lie, and how many entries
// each holds.
struct Tables {
    std::uint64_t phoff = 0;
    std::uint64_t phnum = 0;
    std::uint64_t shoff = 0;
    std::uint64_t shnum = 0;
};

// Reads the ELF header: the file must be an executable (or a
// position-independent one) whose header tables lie inside the file.
std::optional<std::string> read_tables(Reader& read, const Layout& layout, std::size_t file,
                                       Tables& tables) {
    if (file < layout.header) {
        return "it is cut short inside its ELF header";
    }
    const auto type = read.get(0, layout.type);
    if (type != ET_EXEC && type != ET_DYN) {
        return "it is an ELF file but not an executable";
    }
    tables.phoff = read.get(0, layout.phoff);
    tables.shoff = read.get(0, layout.shoff);
    tables.phnum = read.get(0, layout.phnum);
    tables.shnum = read.get(0, layout.shnum);
    if (read.get(0, layout.phentsize) != layout.segment || tables.phnum == 0) {
        return "its program headers are missing or damaged";
    }
    if (!table_fits(tables.phoff, tables.phnum, layout.segment, file)) {
        return "it is cut short: its program headers end past its last byte";
    }
    if (tables.shoff == 0 || read.get(0, layout.shentsize) != layout.section) {
        return "its section headers are missing or damaged";
    }
    if (tables.shnum == 0) {
        // More sections than 16 bits count: the first header's size holds
        // the number.
        tables.shnum = read.get(tables.shoff, layout.sh_size);
    }
    if (!table_fits(tables.shoff, tables.shnum, layout.section, file)) {
        return "it is cut short: its section headers end past its last byte";
    }
    return std::nullopt;
}

// Checks every loaded segment against the file's end and sets `inside` when
// a writable one holds the area.
std::optional<std::string> check_segments(Reader& read, const Layout& layout, const Tables& tables,
                                          std::size_t file, std::size_t offset, std::size_t size,
                                          bool& inside) {
    for (std::uint64_t i = 0; i < tables.phnum; ++i) {
        const std::uint64_t at = tables.phoff + i * layout.segment;
        if (read.get(at, layout.p_type) != PT_LOAD) {
            continue;
        }
        const std::uint64_t start = read.get(at, layout.p_offset);
        const std::uint64_t length = read.get(at, layout.p_filesz);
        if (start > file || length > file - start) {
            return "it is cut short: a part it loads ends past its last byte";
        }
        inside = inside ||
                 ((read.get(at, layout.p_flags) & PF_W) != 0 && holds(start, length, offset, size));
    }
    return std::nullopt;
}

// Checks every section with bytes in the file against the file's end and
// sets `inside` when an allocated, writable one holds the area.
std::optional<std::string> check_sections(Reader& read, const Layout& layout, const Tables& tables,
                                          std::size_t file, std::size_t offset, std::size_t size,
                                          bool& inside) {
    constexpr std::uint64_t kData = SHF_WRITE | SHF_ALLOC;
    for (std::uint64_t i = 0; i < tables.shnum; ++i) {
        const std::uint64_t at = tables.shoff + i * layout.section;
        if (read.get(at, layout.sh_type) == SHT_NOBITS) {
            continue;  // occupies no file bytes (.bss)
        }
        const std::uint64_t start = read.get(at, layout.sh_offset);
        const std::uint64_t length = read.get(at, layout.sh_size);
        if (start > file || length > file - start) {
            return "it is cut short: a section ends past its last byte";
        }
        const std::uint64_t flags = read.get(at, layout.sh_flags);
        inside = inside || ((flags & kData) == kData && holds(start, length, offset, size));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check_executable(std::span<const std::uint8_t> image, std::size_t offset,
                                            std::size_t size) {
    if (auto fault = identification_fault(image)) {
        return fault;
    }
    const Layout& layout = image[EI_CLASS] == ELFCLASS32 ? kElf32 : kElf64;
    Reader read(image, image[EI_DATA] == ELFDATA2MSB);
    Tables tables;
    if (auto fault = read_tables(read, layout, image.size(), tables)) {
        return fault;
    }
    bool in_segment = false;
    bool in_section = false;
    if (auto fault = check_segments(read, layout, tables, image.size(), offset, size, in_segment)) {
        return fault;
    }
    if (auto fault = check_sections(read, layout, tables, image.size(), offset, size, in_section)) {
        return fault;
    }
    if (read.cut) {
        return "it is cut short inside its headers";
    }
    if (!in_segment || !in_section) {
        return "its document area is not in the program's initialised data";
    }
    return std::nullopt;
}

namespace {

// The extended segment found, and what rewriting it needs.
struct ExtendedSegment {
    std::uint64_t header = 0;  // file offset of its program header
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t align = 1;
};

// Whether the byte ranges [a, a + a_size) and [b, b + b_size) share a byte.
bool overlap(std::uint64_t a, std::uint64_t a_size, std::uint64_t b, std::uint64_t b_size) {
    return a_size != 0 && b_size != 0 && a < b + b_size && b < a + a_size;
}

// The loadable segment whose file bytes start with the extended mark, held
// to what growing it in place needs: inside the file, its file offset and
// address agreeing modulo its alignment, all of it from the file (no zero
// fill), overlapping no other loadable segment in the file or in memory,
// and above all of them in memory, so that nothing is mapped where it grows.
std::optional<std::string> find_extended(std::span<const std::uint8_t> image, const Layout& layout,
                                         Reader& read, const Tables& tables,
                                         ExtendedSegment& found) {
    int count = 0;
    for (std::uint64_t i = 0; i < tables.phnum; ++i) {
        const std::uint64_t at = tables.phoff + i * layout.segment;
        const std::uint64_t start = read.get(at, layout.p_offset);
        const std::uint64_t length = read.get(at, layout.p_filesz);
        if (read.get(at, layout.p_type) != PT_LOAD || length < kExtendedHeaderBytes ||
            start > image.size() - kExtendedHeaderBytes ||
            !has_extended_mark(image.data() + start)) {
            continue;
        }
        ++count;
        found = ExtendedSegment{at, start, length,
                                std::max<std::uint64_t>(read.get(at, layout.p_align), 1)};
    }
    if (count != 1) {
        return count == 0 ? "it has no segment for an extended document"
                          : "it has more than one segment for an extended document";
    }
    const std::uint64_t address = read.get(found.header, layout.p_vaddr);
    if (found.size > image.size() - found.offset) {
        return "it is cut short: its extended document ends past its last byte";
    }
    if (found.offset % found.align != address % found.align) {
        return "its extended document segment is not aligned";
    }
    if (read.get(found.header, layout.p_memsz) != found.size) {
        return "its extended document segment is not all in the file";
    }
    for (std::uint64_t i = 0; i < tables.phnum; ++i) {
        const std::uint64_t at = tables.phoff + i * layout.segment;
        if (at == found.header || read.get(at, layout.p_type) != PT_LOAD) {
            continue;
        }
        const std::uint64_t other = read.get(at, layout.p_vaddr);
        if (overlap(read.get(at, layout.p_offset), read.get(at, layout.p_filesz), found.offset,
                    found.size) ||
            other + read.get(at, layout.p_memsz) > address) {
            return "its extended document segment overlaps another or is not the last";
        }
    }
    // Nothing else may lie in the bytes that are rewritten: not the header
    // tables, nor a section but the segment's own.
    if (overlap(tables.phoff, tables.phnum * layout.segment, found.offset, found.size) ||
        overlap(tables.shoff, tables.shnum * layout.section, found.offset, found.size)) {
        return "its extended document segment overlaps another or is not the last";
    }
    for (std::uint64_t i = 0; i < tables.shnum; ++i) {
        const std::uint64_t at = tables.shoff + i * layout.section;
        const std::uint64_t start = read.get(at, layout.sh_offset);
        if (read.get(at, layout.sh_type) != SHT_NOBITS &&
            !(start == found.offset && read.get(at, layout.sh_addr) == address) &&
            overlap(start, read.get(at, layout.sh_size), found.offset, found.size)) {
            return "its extended document segment overlaps another or is not the last";
        }
    }
    return read.cut ? std::optional<std::string>("it is cut short inside its headers")
                    : std::nullopt;
}

// The ELF layout, reader and tables of `image`, or why it is not an ELF
// executable.
std::optional<std::string> open_image(std::span<const std::uint8_t> image, const Layout*& layout,
                                      std::optional<Reader>& read, Tables& tables) {
    if (auto fault = identification_fault(image)) {
        return fault;
    }
    layout = image[EI_CLASS] == ELFCLASS32 ? &kElf32 : &kElf64;
    read.emplace(image, image[EI_DATA] == ELFDATA2MSB);
    return read_tables(*read, *layout, image.size(), tables);
}

// The first file offset at or after `from` where the ELF header's tables
// or a section or segment with bytes in the file begin, or `file` when
// nothing does.
std::uint64_t next_offset(const Layout& layout, Reader& read, const Tables& tables,
                          std::uint64_t from, std::uint64_t file) {
    std::uint64_t next = file;
    const auto consider = [&](std::uint64_t offset) {
        if (offset >= from && offset < next) {
            next = offset;
        }
    };
    consider(tables.phoff);
    consider(tables.shoff);
    for (std::uint64_t i = 0; i < tables.phnum; ++i) {
        const std::uint64_t at = tables.phoff + i * layout.segment;
        if (read.get(at, layout.p_filesz) != 0) {
            consider(read.get(at, layout.p_offset));
        }
    }
    for (std::uint64_t i = 0; i < tables.shnum; ++i) {
        const std::uint64_t at = tables.shoff + i * layout.section;
        if (read.get(at, layout.sh_type) != SHT_NOBITS && read.get(at, layout.sh_size) != 0) {
            consider(read.get(at, layout.sh_offset));
        }
    }
    return next;
}

}  // namespace

std::optional<ExtendedPlace> locate_extended(std::span<const std::uint8_t> image,
                                             std::string& error) {
    const Layout* layout = nullptr;
    std::optional<Reader> read;
    Tables tables;
    ExtendedSegment found;
    if (auto fault = open_image(image, layout, read, tables)) {
        error = *fault;
        return std::nullopt;
    }
    if (auto fault = find_extended(image, *layout, *read, tables, found)) {
        error = *fault;
        return std::nullopt;
    }
    return ExtendedPlace{static_cast<std::size_t>(found.offset),
                         static_cast<std::size_t>(found.size)};
}

std::optional<ImageAround> image_around_extended(std::span<const std::uint8_t> image,
                                                 std::size_t document_bytes, std::string& error) {
    const Layout* layout = nullptr;
    std::optional<Reader> read;
    Tables tables;
    ExtendedSegment found;
    if (auto fault = open_image(image, layout, read, tables)) {
        error = *fault;
        return std::nullopt;
    }
    if (auto fault = find_extended(image, *layout, *read, tables, found)) {
        error = *fault;
        return std::nullopt;
    }
    // What follows the segment in the file (the sections that are not
    // loaded, the section headers) moves to the first place after the new
    // bytes that lies as far into an alignment of the segment as it did, so
    // it keeps its own alignment, and a segment shrunk back to the header
    // leaves the file as it was linked. At the end of the file the segment
    // just ends where its new bytes do.
    const std::uint64_t old_end = found.offset + found.size;
    const std::uint64_t new_end = found.offset + document_bytes;
    const std::uint64_t next = next_offset(*layout, *read, tables, old_end, image.size());
    std::uint64_t moved_to = new_end;
    if (next < image.size()) {
        moved_to += (next % found.align + found.align - new_end % found.align) % found.align;
    }
    // The bytes between the segment's end and what follows are its padding.
    ImageAround around;
    around.before.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(found.offset));
    around.after.assign(static_cast<std::size_t>(moved_to - new_end), 0);
    around.after.insert(around.after.end(), image.begin() + static_cast<std::ptrdiff_t>(next),
                        image.end());
    const auto moved = [&](std::uint64_t offset) {
        return offset >= old_end ? offset - next + moved_to : offset;
    };
    // The tables themselves may lie in what moved; their entries are read
    // from the old image and written where they now are: before the
    // document or after it, never inside.
    const bool big_endian = image[EI_DATA] == ELFDATA2MSB;
    Writer write_before(around.before, big_endian);
    Writer write_after(around.after, big_endian);
    const auto set = [&](std::uint64_t record, Field field, std::uint64_t value) {
        if (record < new_end) {
            write_before.set(record, field, value);
        } else {
            write_after.set(record - new_end, field, value);
        }
    };
    set(0, layout->phoff, moved(tables.phoff));
    set(0, layout->shoff, moved(tables.shoff));
    for (std::uint64_t i = 0; i < tables.phnum; ++i) {
        const std::uint64_t at = tables.phoff + i * layout->segment;
        if (at == found.header) {
            set(moved(at), layout->p_filesz, document_bytes);
            set(moved(at), layout->p_memsz, document_bytes);
        } else {
            set(moved(at), layout->p_offset, moved(read->get(at, layout->p_offset)));
        }
    }
    const std::uint64_t address = read->get(found.header, layout->p_vaddr);
    for (std::uint64_t i = 0; i < tables.shnum; ++i) {
        const std::uint64_t at = tables.shoff + i * layout->section;
        if (read->get(at, layout->sh_offset) == found.offset &&
            read->get(at, layout->sh_addr) == address &&
            read->get(at, layout->sh_type) != SHT_NOBITS) {
            set(moved(at), layout->sh_size, document_bytes);
        } else {
            set(moved(at), layout->sh_offset, moved(read->get(at, layout->sh_offset)));
        }
    }
    return around;
}

std::optional<std::vector<std::uint8_t>> replace_extended(std::span<const std::uint8_t> image,
                                                          std::span<const std::uint8_t> document,
                                                          std::string& error) {
    auto around = image_around_extended(image, document.size(), error);
    if (!around) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out = std::move(around->before);
    out.reserve(out.size() + document.size() + around->after.size());
    out.insert(out.end(), document.begin(), document.end());
    out.insert(out.end(), around->after.begin(), around->after.end());
    return out;
}

namespace {

// A record of <elf.h> read from or written into the image's bytes, which
// are little endian, as the host is where strip_debug applies.
template <typename Record>
Record record_at(std::span<const std::uint8_t> image, std::size_t at) {
    Record record{};
    std::memcpy(&record, image.data() + at, sizeof record);
    return record;
}

template <typename Record>
void put_record(std::vector<std::uint8_t>& image, std::size_t at, const Record& record) {
    std::memcpy(image.data() + at, &record, sizeof record);
}

bool is_debug_name(std::string_view name) {
    return name.starts_with(".debug_") || name.starts_with(".zdebug_");
}

std::size_t align_up(std::size_t at, std::uint64_t alignment) {
    if (alignment <= 1) {
        return at;
    }
    return static_cast<std::size_t>((at + alignment - 1) / alignment * alignment);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> strip_debug(std::span<const std::uint8_t> image) {
    static_assert(std::endian::native == std::endian::little);
    if (image.size() < sizeof(Elf64_Ehdr) || image[EI_CLASS] != ELFCLASS64 ||
        image[EI_DATA] != ELFDATA2LSB || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) {
        return std::nullopt;
    }
    const auto header = record_at<Elf64_Ehdr>(image, 0);
    const std::size_t count = header.e_shnum;
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_phentsize != sizeof(Elf64_Phdr) ||
        count == 0 || header.e_shstrndx >= count ||
        !table_fits(header.e_shoff, count, sizeof(Elf64_Shdr), image.size()) ||
        !table_fits(header.e_phoff, header.e_phnum, sizeof(Elf64_Phdr), image.size())) {
        return std::nullopt;
    }
    std::vector<Elf64_Shdr> sections(count);
    for (std::size_t i = 0; i < count; ++i) {
        sections[i] = record_at<Elf64_Shdr>(
            image, static_cast<std::size_t>(header.e_shoff) + i * sizeof(Elf64_Shdr));
    }
    // Where the loaded segments' bytes end: nothing before it moves.
    std::size_t loaded_end = 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = record_at<Elf64_Phdr>(
            image, static_cast<std::size_t>(header.e_phoff) + i * sizeof(Elf64_Phdr));
        if (segment.p_offset > image.size() || segment.p_filesz > image.size() - segment.p_offset) {
            return std::nullopt;
        }
        loaded_end =
            std::max(loaded_end, static_cast<std::size_t>(segment.p_offset + segment.p_filesz));
    }
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (names.sh_offset > image.size() || names.sh_size > image.size() - names.sh_offset) {
        return std::nullopt;
    }
    const auto name_of = [&](const Elf64_Shdr& section) {
        if (section.sh_name >= names.sh_size) {
            return std::string_view();
        }
        const auto* first = reinterpret_cast<const char*>(image.data() + names.sh_offset);
        return std::string_view(first + section.sh_name,
                                strnlen(first + section.sh_name,
                                        static_cast<std::size_t>(names.sh_size - section.sh_name)));
    };
    std::vector<bool> dropped(count, false);
    std::size_t last_loaded = 0;
    std::size_t first_dropped = count;
    for (std::size_t i = 1; i < count; ++i) {
        const Elf64_Shdr& section = sections[i];
        if ((section.sh_flags & SHF_ALLOC) != 0) {
            last_loaded = i;
        } else if (is_debug_name(name_of(section)) && i != header.e_shstrndx) {
            dropped[i] = true;
            first_dropped = std::min(first_dropped, i);
        }
        const bool in_file = section.sh_type != SHT_NOBITS && section.sh_size > 0;
        if (in_file && (section.sh_offset > image.size() ||
                        section.sh_size > image.size() - section.sh_offset)) {
            return std::nullopt;
        }
        // A section out of the loaded segments must lie after them all,
        // where the sections may move.
        if (in_file && (section.sh_flags & SHF_ALLOC) == 0 && section.sh_offset < loaded_end) {
            return std::nullopt;
        }
        if (section.sh_type == SHT_SYMTAB_SHNDX || section.sh_type == SHT_GROUP) {
            return std::nullopt;
        }
    }
    if (first_dropped == count || first_dropped < last_loaded) {
        return std::nullopt;
    }
    // The new number of each section kept.
    std::vector<std::size_t> renumbered(count, 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        renumbered[i] = dropped[i] ? 0 : kept++;
    }
    const auto renumber = [&](std::uint32_t index, bool& lost) -> std::uint32_t {
        if (index == 0 || index >= count) {
            return index;
        }
        lost = lost || dropped[index];
        return static_cast<std::uint32_t>(renumbered[index]);
    };

    std::vector<std::uint8_t> out(image.begin(), image.begin() + loaded_end);
    // The sections kept after the segments, in the order of the file.
    std::vector<std::size_t> order;
    for (std::size_t i = 1; i < count; ++i) {
        const Elf64_Shdr& section = sections[i];
        if (!dropped[i] && (section.sh_flags & SHF_ALLOC) == 0 && section.sh_type != SHT_NOBITS &&
            section.sh_size > 0) {
            order.push_back(i);
        }
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sections[a].sh_offset < sections[b].sh_offset;
    });
    std::vector<Elf64_Shdr> written = sections;
    for (const std::size_t i : order) {
        const Elf64_Shdr& section = sections[i];
        out.resize(align_up(out.size(), section.sh_addralign), 0);
        written[i].sh_offset = out.size();
        out.insert(
            out.end(), image.begin() + static_cast<std::ptrdiff_t>(section.sh_offset),
            image.begin() + static_cast<std::ptrdiff_t>(section.sh_offset + section.sh_size));
    }
    // The symbol tables name their symbols' sections by number.
    bool lost = false;
    for (std::size_t i = 1; i < count; ++i) {
        const Elf64_Shdr& section = written[i];
        if (dropped[i] || section.sh_type != SHT_SYMTAB ||
            section.sh_entsize != sizeof(Elf64_Sym)) {
            continue;
        }
        for (auto at = static_cast<std::size_t>(section.sh_offset);
             at + sizeof(Elf64_Sym) <= section.sh_offset + section.sh_size;
             at += sizeof(Elf64_Sym)) {
            auto symbol = record_at<Elf64_Sym>(out, at);
            if (symbol.st_shndx != SHN_UNDEF && symbol.st_shndx < SHN_LORESERVE) {
                symbol.st_shndx = static_cast<Elf64_Section>(renumber(symbol.st_shndx, lost));
                put_record(out, at, symbol);
            }
        }
    }
    Elf64_Ehdr new_header = header;
    out.resize(align_up(out.size(), alignof(Elf64_Shdr)), 0);
    new_header.e_shoff = out.size();
    new_header.e_shnum = static_cast<Elf64_Half>(kept);
    new_header.e_shstrndx = static_cast<Elf64_Half>(renumbered[header.e_shstrndx]);
    for (std::size_t i = 0; i < count; ++i) {
        if (dropped[i]) {
            continue;
        }
        Elf64_Shdr section = written[i];
        section.sh_link = renumber(section.sh_link, lost);
        if ((section.sh_flags & SHF_INFO_LINK) != 0 || section.sh_type == SHT_REL ||
            section.sh_type == SHT_RELA) {
            section.sh_info = renumber(section.sh_info, lost);
        }
        const std::size_t at = out.size();
        out.resize(at + sizeof section);
        put_record(out, at, section);
    }
    // A symbol or a link to a debugging section: a program this does not
    // know how to strip.
    if (lost) {
        return std::nullopt;
    }
    put_record(out, 0, new_header);
    return out;
}

}  // namespace format
