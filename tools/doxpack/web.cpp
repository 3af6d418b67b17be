#include "tools/doxpack/web.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "files/files.h"
#include "format/document_area.h"
#include "tools/doxpack/packer.h"

namespace doxpack::web {

namespace {

constexpr std::uint8_t kMagic[] = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
constexpr std::uint8_t kDataSection = 11;
constexpr std::uint8_t kDataCountSection = 12;
constexpr std::uint8_t kI32Const = 0x41;
constexpr std::uint8_t kEnd = 0x0B;
// Segment flags: 0 active in memory 0, 1 passive, 2 active with a memory
// index.
constexpr std::uint32_t kActive = 0;
constexpr std::uint32_t kPassive = 1;
constexpr std::uint32_t kActiveIndexed = 2;
// The program's data sits in its first few hundred KiB; initial data further
// out than this is no doxview page, and is refused before memory is spent on
// a copy of it.
constexpr std::uint64_t kMaximumMemory = 64u << 20;
// No file of a page comes near this size either; reading stops there.
constexpr std::size_t kMaximumPageFile = std::size_t{64} << 20;

// A reader of the module's LEB128 numbers that stops at the end of its
// bytes: `ok` turns false and stays false.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::size_t end = 0;
    bool ok = true;

    std::uint8_t byte() {
        if (at >= end) {
            ok = false;
            return 0;
        }
        return bytes[at++];
    }

    std::uint32_t u32() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t b = byte();
            value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                ok = ok && value <= 0xFFFFFFFFu;
                return static_cast<std::uint32_t>(value);
            }
        }
        ok = false;
        return 0;
    }

    std::int32_t s32() {
        std::int64_t value = 0;
        int shift = 0;
        std::uint8_t b = 0x80;
        while ((b & 0x80) != 0 && shift < 35) {
            b = byte();
            value |= static_cast<std::int64_t>(b & 0x7F) << shift;
            shift += 7;
        }
        if ((b & 0x80) != 0) {
            ok = false;
            return 0;
        }
        if (shift < 64 && (b & 0x40) != 0) {
            value -= std::int64_t{1} << shift;
        }
        return static_cast<std::int32_t>(value);
    }

    void skip(std::size_t count) {
        if (count > end - at) {
            ok = false;
            at = end;
        } else {
            at += count;
        }
    }
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            b |= 0x80;
        }
        out.push_back(b);
    } while (value != 0);
}

void put_s32(std::vector<std::uint8_t>& out, std::int32_t value) {
    for (;;) {
        const std::uint8_t b = value & 0x7F;
        value >>= 7;
        if ((value == 0 && (b & 0x40) == 0) || (value == -1 && (b & 0x40) != 0)) {
            out.push_back(b);
            return;
        }
        out.push_back(b | 0x80);
    }
}

// An active segment in memory 0 at `address`, as the module spells one.
void put_segment(std::vector<std::uint8_t>& out, std::uint32_t address,
                 std::span<const std::uint8_t> bytes) {
    put_u32(out, kActive);
    out.push_back(kI32Const);
    put_s32(out, static_cast<std::int32_t>(address));
    out.push_back(kEnd);
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_section(std::vector<std::uint8_t>& out, std::uint8_t id,
                 const std::vector<std::uint8_t>& payload) {
    out.push_back(id);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Whether `count` bytes from `offset` lie within `size` bytes, without
// overflowing on hostile numbers.
bool within(std::size_t offset, std::size_t count, std::size_t size) {
    return offset <= size && count <= size - offset;
}

// One section of the module: its id, and where its header and its payload
// lie.
struct Section {
    std::uint8_t id = 0;
    std::size_t begin = 0;
    std::size_t payload = 0;
    std::size_t end = 0;
};

// The section at `in.at`: its id, its size, and a payload that must lie
// inside the module.
std::optional<Section> next_section(Reader& in, std::string& error) {
    Section section;
    section.begin = in.at;
    section.id = in.byte();
    const std::uint32_t size = in.u32();
    if (!in.ok) {
        error = "the section at byte " + std::to_string(section.begin) + " has a damaged size";
        return std::nullopt;
    }
    if (!within(in.at, size, in.end)) {
        error = "section " + std::to_string(section.id) + " at byte " +
                std::to_string(section.begin) + " says " + std::to_string(size) +
                " bytes, but only " + std::to_string(in.end - in.at) + " follow";
        return std::nullopt;
    }
    section.payload = in.at;
    section.end = in.at + size;
    in.at = section.end;
    return section;
}

std::string segment_name(std::uint32_t i) {
    return "data segment " + std::to_string(i);
}

bool read_segments(Reader& in, ModuleData& data, std::string& error) {
    const std::uint32_t count = in.u32();
    // Each segment takes at least two bytes (its flags and its size).
    if (!in.ok || count > (in.end - in.at) / 2) {
        error = in.ok ? "the data section says " + std::to_string(count) +
                            " segments, more than its bytes can hold"
                      : "the data section has a damaged segment count";
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        DataSegment segment;
        segment.entry_offset = in.at;
        const std::uint32_t flags = in.u32();
        if (flags == kActive || flags == kActiveIndexed) {
            const std::uint32_t memory = flags == kActiveIndexed ? in.u32() : 0;
            segment.active = memory == 0;
            const bool constant = in.byte() == kI32Const;
            segment.address = static_cast<std::uint32_t>(in.s32());
            if (in.ok && (!constant || in.byte() != kEnd)) {
                error =
                    segment_name(i) + " has an address that is not a constant; cannot rewrite it";
                return false;
            }
        } else if (flags == kPassive) {
            segment.active = false;
        } else if (in.ok) {
            error = segment_name(i) + " has unknown flags " + std::to_string(flags);
            return false;
        }
        segment.size = in.u32();
        if (!in.ok) {
            error = segment_name(i) + " is cut short or damaged";
            return false;
        }
        if (!within(in.at, segment.size, in.end)) {
            error = segment_name(i) + " says " + std::to_string(segment.size) +
                    " bytes, but only " + std::to_string(in.end - in.at) +
                    " are left in the data section";
            return false;
        }
        segment.bytes_offset = in.at;
        in.skip(segment.size);
        segment.entry_size = in.at - segment.entry_offset;
        if (segment.active &&
            static_cast<std::uint64_t>(segment.address) + segment.size > kMaximumMemory) {
            error = segment_name(i) + " lies beyond the first " +
                    std::to_string(kMaximumMemory >> 20) + " MiB of memory";
            return false;
        }
        data.segments.push_back(segment);
    }
    if (in.at != in.end) {
        error = "the data section has bytes after its last segment";
        return false;
    }
    return true;
}

// Whether `data` describes `module`: every segment inside the data section,
// the sections where they were found. The rewrite checks this itself rather
// than trust whoever made `data`.
bool describes(std::span<const std::uint8_t> module, const ModuleData& data) {
    if (data.section_begin > data.section_end || data.section_end > module.size() ||
        data.count_begin > data.count_end || data.count_end > module.size()) {
        return false;
    }
    return std::all_of(data.segments.begin(), data.segments.end(), [&](const DataSegment& s) {
        return s.entry_offset >= data.section_begin &&
               within(s.entry_offset, s.entry_size, data.section_end) &&
               s.bytes_offset >= s.entry_offset &&
               within(s.bytes_offset, s.size, s.entry_offset + s.entry_size) &&
               (!s.active || static_cast<std::uint64_t>(s.address) + s.size <= kMaximumMemory);
    });
}

}  // namespace

std::optional<ModuleData> read_module(std::span<const std::uint8_t> module, std::string& error) {
    if (module.size() < sizeof kMagic ||
        !std::equal(std::begin(kMagic), std::end(kMagic), module.begin())) {
        error = "not a WebAssembly module";
        return std::nullopt;
    }
    ModuleData data;
    Reader in{module, sizeof kMagic, module.size()};
    bool have_data = false;
    while (in.at < module.size()) {
        const auto section = next_section(in, error);
        if (!section) {
            return std::nullopt;
        }
        if (section->id == kDataSection) {
            if (have_data) {
                error = "two data sections";
                return std::nullopt;
            }
            have_data = true;
            data.section_begin = section->begin;
            data.section_end = section->end;
            Reader segments{module, section->payload, section->end};
            if (!read_segments(segments, data, error)) {
                return std::nullopt;
            }
        } else if (section->id == kDataCountSection) {
            data.count_begin = section->begin;
            data.count_end = section->end;
        }
    }
    if (!have_data) {
        error = "the module has no data section";
        return std::nullopt;
    }
    return data;
}

std::vector<std::uint8_t> initial_memory(std::span<const std::uint8_t> module,
                                         const ModuleData& data) {
    if (!describes(module, data)) {
        return {};
    }
    std::size_t size = 0;
    for (const DataSegment& segment : data.segments) {
        if (segment.active) {
            size = std::max(size, static_cast<std::size_t>(segment.address) + segment.size);
        }
    }
    std::vector<std::uint8_t> memory(size, 0);
    for (const DataSegment& segment : data.segments) {
        if (segment.active) {
            std::copy_n(module.begin() + static_cast<std::ptrdiff_t>(segment.bytes_offset),
                        segment.size, memory.begin() + segment.address);
        }
    }
    return memory;
}

std::optional<std::vector<std::uint8_t>> replace_block(std::span<const std::uint8_t> module,
                                                       const ModuleData& data,
                                                       std::uint32_t area_address,
                                                       std::span<const std::uint8_t> block,
                                                       std::string& error) {
    return replace_memory(module, data, area_address, format::kAreaBlockBytes, block, error);
}

std::optional<std::vector<std::uint8_t>> replace_memory(std::span<const std::uint8_t> module,
                                                        const ModuleData& data,
                                                        std::uint32_t address, std::size_t size,
                                                        std::span<const std::uint8_t> block,
                                                        std::string& error) {
    if (!describes(module, data) || block.size() > size ||
        std::uint64_t{address} + size > kMaximumMemory) {
        error = "the module changed since it was read";
        return std::nullopt;
    }
    const std::uint64_t first = address;
    const std::uint64_t last = first + size;  // one past the range
    std::vector<std::uint8_t> segments;
    std::uint32_t count = 0;
    for (const DataSegment& segment : data.segments) {
        const std::uint64_t begin = segment.address;
        const std::uint64_t end = begin + segment.size;
        const auto bytes = module.subspan(segment.bytes_offset, segment.size);
        if (!segment.active || end <= first || begin >= last) {
            const auto entry = module.subspan(segment.entry_offset, segment.entry_size);
            segments.insert(segments.end(), entry.begin(), entry.end());
            ++count;
            continue;
        }
        if (begin < first) {
            put_segment(segments, segment.address, bytes.first(first - begin));
            ++count;
        }
        if (end > last) {
            put_segment(segments, static_cast<std::uint32_t>(last), bytes.subspan(last - begin));
            ++count;
        }
    }
    std::size_t used = block.size();
    while (used > 0 && block[used - 1] == 0) {
        --used;
    }
    put_segment(segments, address, block.first(used));
    ++count;

    std::vector<std::uint8_t> payload;
    put_u32(payload, count);
    payload.insert(payload.end(), segments.begin(), segments.end());
    if (payload.size() > 0xFFFFFFFFu) {
        error = "the new data section is over 4 GiB";
        return std::nullopt;
    }

    // Sections are copied as they are, but for the data section and the
    // data count, which must give the new number of segments. The walk
    // checks every section size again, so a module that is not the one
    // `data` was read from stops here instead of being copied past its end.
    std::vector<std::uint8_t> out(module.begin(), module.begin() + sizeof kMagic);
    Reader in{module, sizeof kMagic, module.size()};
    bool wrote_data = false;
    while (in.at < module.size()) {
        const auto section = next_section(in, error);
        if (!section) {
            return std::nullopt;
        }
        if (section->begin == data.section_begin && section->id == kDataSection) {
            put_section(out, kDataSection, payload);
            wrote_data = true;
        } else if (section->begin == data.count_begin && data.count_end != 0 &&
                   section->id == kDataCountSection) {
            std::vector<std::uint8_t> number;
            put_u32(number, count);
            put_section(out, kDataCountSection, number);
        } else {
            out.insert(out.end(), module.begin() + static_cast<std::ptrdiff_t>(section->begin),
                       module.begin() + static_cast<std::ptrdiff_t>(section->end));
        }
    }
    if (!wrote_data) {
        error = "the module changed since it was read";
        return std::nullopt;
    }
    return out;
}

std::vector<std::filesystem::path> bundle_folders() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return folders;
    }
    folders.push_back(program.parent_path().parent_path() / "share" / "doxview" / "web");
    // A doxpack in its build folder finds there the name of the browser
    // build it goes with; an installed one has no such file beside it, so
    // no folder of the machine that built it is ever looked in.
    std::ifstream note(program.parent_path() / kWebBuildNote);
    std::string web_build;
    if (std::getline(note, web_build) && !web_build.empty()) {
        folders.emplace_back(web_build);
    }
    return folders;
}

std::optional<Page> read_page(const std::string& bundle, std::string& error) {
    std::vector<std::filesystem::path> folders;
    if (!bundle.empty()) {
        folders.emplace_back(bundle);
    } else {
        folders = bundle_folders();
    }
    std::filesystem::path found;
    std::string tried;
    for (const std::filesystem::path& folder : folders) {
        std::error_code missing;
        if (std::filesystem::is_regular_file(folder / kProgramFile, missing)) {
            found = folder;
            break;
        }
        tried += " " + folder.string();
    }
    if (found.empty()) {
        // A distribution that ships the page in a package of its own names
        // that package (DOXVIEW_PAGE_PACKAGE); a doxpack built from the
        // source tree says how to build the page there.
        const std::string package = DOXVIEW_PAGE_PACKAGE;
        const std::string remedy =
            package.empty() ? "build one with 'make web'" : "install the package " + package;
        error = "no browser build found (looked in" + tried + "); " + remedy +
                " or give one with --bundle";
        return std::nullopt;
    }
    Page page;
    page.folder = found.string();
    for (const char* name : kBundleFiles) {
        const std::string path = (found / name).string();
        // A FIFO or a device would read as whatever happens to come, or as
        // nothing; an empty file is a broken build. Either would be copied
        // into the new page as if it were the program's.
        std::error_code fault;
        const auto type = std::filesystem::status(path, fault).type();
        if (!fault && type != std::filesystem::file_type::regular) {
            error = path + ": not a regular file; this is not a doxview page";
            return std::nullopt;
        }
        auto bytes = files::read_file(path, error, kMaximumPageFile + 1);
        if (!bytes) {
            return std::nullopt;
        }
        if (bytes->size() > kMaximumPageFile) {
            error = path + ": over 64 MiB; this is not a doxview page";
            return std::nullopt;
        }
        if (bytes->empty()) {
            error = path + ": empty; this is not a doxview page";
            return std::nullopt;
        }
        page.files.push_back(std::move(*bytes));
    }
    const std::string program = (found / kProgramFile).string();
    const std::span<const std::uint8_t> module(
        reinterpret_cast<const std::uint8_t*>(page.files[0].data()), page.files[0].size());
    auto data = read_module(module, error);
    if (!data) {
        error = program + ": " + error;
        return std::nullopt;
    }
    const auto area = format::locate_area(initial_memory(module, *data), error);
    if (!area) {
        error = program + ": " + error;
        return std::nullopt;
    }
    page.data = std::move(*data);
    page.area_address = static_cast<std::uint32_t>(*area);
    return page;
}

}  // namespace doxpack::web
