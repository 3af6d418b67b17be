#include "tools/doxpack/web.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "files/files.h"
#include "format/document_area.h"
#include "format/extended_document.h"
#include "tools/doxpack/packer.h"

namespace doxpack::web {

namespace {

// The eight bytes a module opens with: the four-byte mark, then version 1 as a little-endian
// number. The section walks start right behind them.
constexpr std::uint8_t kMagic[] = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
constexpr std::uint8_t kDataSection = 11;
// The data count section has the higher id but stands ahead of the data section in a module, so
// replace_memory has to know the new number of segments before it starts copying sections.
constexpr std::uint8_t kDataCountSection = 12;
// A constant address is spelled as this opcode, a signed LEB128 number and kEnd: 41 80 08 0B is
// address 1024.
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
    // Positions count from the start of the whole module even when `end` limits the reader to one
    // section, so they can be stored as module offsets. `at` must not pass `end`, nor `end` the
    // size of `bytes`: the methods index and subtract without further checks.
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::size_t end = 0;
    bool ok = true;

    std::uint8_t byte() {
        if (at >= end) {
            // The 0 returned here has no continuation bit, so a number cut short ends its loop at
            // once. Callers can read several fields in a row and test `ok` afterwards.
            ok = false;
            return 0;
        }
        return bytes[at++];
    }

    std::uint32_t u32() {
        std::uint64_t value = 0;
        // Five groups of seven bits are the longest spelling of a 32-bit number. They can carry 35
        // bits, hence the 64-bit sum and the range test. AC 02 reads as 0x2C + (2 << 7) = 300.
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
        // Bit 0x40 of the last byte is the sign, and `shift` is by now the number of bits read.
        // The single byte 7F gives 127 - 128 = -1, while C0 00 stays 64 because its last byte has
        // the bit clear.
        if (shift < 64 && (b & 0x40) != 0) {
            value -= std::int64_t{1} << shift;
        }
        return static_cast<std::int32_t>(value);
    }

    void skip(std::size_t count) {
        // Compared by what is left, not as `at + count > end`, so that a large count cannot wrap
        // around.
        if (count > end - at) {
            ok = false;
            at = end;
        } else {
            at += count;
        }
    }
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The loop body runs before the test so that 0 still gives one byte. 300 gives AC 02.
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
        // Stopping needs more than the value running out: the sign bit of the last byte must agree
        // with it, or the reader would extend it wrongly. 64 leaves 0 after its first group, but
        // that group has bit 0x40 set, so it is written as C0 00; -1 ends at once as 7F. The right
        // shift keeps the sign, which is what brings a negative value to -1.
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
    // The operand is a signed number. The addresses replace_memory passes are at most
    // kMaximumMemory, so the cast does not turn them negative.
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
    // The order matters: `size - offset` is computed after `offset <= size` has held, so it cannot
    // wrap below zero.
    return offset <= size && count <= size - offset;
}

// One section of the module: its id, and where its header and its payload
// lie.
struct Section {
    // `begin` is the position of the id byte, `payload` the first byte after the size, and `end`
    // one past the payload. Copying from `begin` to `end` therefore takes the section with its
    // header.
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
    // Leaves the reader at the next section's id. A section takes up at least two bytes, so a walk
    // made of these calls moves forward each time or fails. An id the callers don't know is no
    // error here.
    in.at = section.end;
    return section;
}

std::string segment_name(std::uint32_t i) {
    return "data segment " + std::to_string(i);
}

// Fills `data.segments` in module order. `in` ends with the section's payload, so a segment with a
// false size is refused instead of reaching into the next section. On failure `data` may hold the
// segments read so far.
bool read_segments(Reader& in, ModuleData& data, std::string& error) {
    const std::uint32_t count = in.u32();
    // Each segment takes at least two bytes (its flags and its size).
    if (!in.ok || count > (in.end - in.at) / 2) {
        // The count is held against the bytes left before the loop trusts it: with 10 bytes left,
        // a count of 6 is refused.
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
            // `active` here means active in memory 0. A segment for another memory is parsed in
            // full but treated like a passive one, so it has no part in the memory image and is
            // copied unchanged by a rewrite.
            segment.active = memory == 0;
            const bool constant = in.byte() == kI32Const;
            // An address of 2 GiB or more is spelled as a negative number; the cast gives back its
            // unsigned value.
            segment.address = static_cast<std::uint32_t>(in.s32());
            // `in.ok` comes first so that a segment that ran out of bytes gets the "cut short"
            // message below, not the one about its address. The kEnd byte is read inside this
            // condition, which leaves the reader at the size.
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
        // Taken after the skip, so it covers the segment from its flags to its last data byte.
        // replace_memory copies untouched segments by this range.
        segment.entry_size = in.at - segment.entry_offset;
        // Added in 64 bits, since a 32-bit sum could wrap: address 0xFFFFFFFF with one byte would
        // come out as 0 and pass.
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
    // A data count range of two zeros passes; replace_memory takes an end of 0 to mean that the
    // module has no such section.
    if (data.section_begin > data.section_end || data.section_end > module.size() ||
        data.count_begin > data.count_end || data.count_end > module.size()) {
        return false;
    }
    return std::all_of(data.segments.begin(), data.segments.end(), [&](const DataSegment& s) {
        // The tests build on one another. Once the entry is known to lie inside the section,
        // `entry_offset + entry_size` cannot overflow, and the data bytes can be checked against
        // that end. The memory limit applies to active segments, the ones whose address is used.
        return s.entry_offset >= data.section_begin &&
               within(s.entry_offset, s.entry_size, data.section_end) &&
               s.bytes_offset >= s.entry_offset &&
               within(s.bytes_offset, s.size, s.entry_offset + s.entry_size) &&
               (!s.active || static_cast<std::uint64_t>(s.address) + s.size <= kMaximumMemory);
    });
}

// The hex digits of a file's SHA-256 that go into its name.
constexpr std::size_t kHashDigits = 16;

// Capitals are refused because hashed_name writes lower-case digits. The form alone is judged, so
// another 16-digit hex word counts as a hash too.
bool is_hash(std::string_view text) {
    return text.size() == kHashDigits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// A file name of the page's own kind: it cannot leave the folder, needs no
// escaping in HTML or a URL, and is no hidden file.
bool is_plain_name(std::string_view name) {
    // Refusing a leading dot also turns away "." and "..". A slash is outside the accepted
    // characters, so a name with a folder in it fails as well.
    return !name.empty() && name.size() <= 255 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
           });
}

// "https:", "data:", "mailto:" and the like: an address, not a file.
bool has_scheme(std::string_view value) {
    const std::size_t colon = value.find(':');
    // Without a scheme, "//" at the start still means another host, as in a link that takes over
    // the page's own scheme.
    if (colon == std::string_view::npos || colon == 0) {
        return value.starts_with("//");
    }
    // What stands before the first colon must look like a scheme. "a/b:c" does not, because of the
    // slash, so it is taken for a file name and is_plain_name then refuses it.
    return std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
                       });
}

// A value as an error message shows it: on one line, cut after 60
// characters, anything but printable ASCII as '?'.
std::string shown(std::string_view value) {
    constexpr std::size_t kShown = 60;
    std::string text;
    for (const char c : value.substr(0, kShown)) {
        text += c >= ' ' && c <= '~' ? c : '?';
    }
    return value.size() > kShown ? text + "..." : text;
}

// How a value of index.html names what the page loads.
enum class Reference {
    kAddress,  // one address: href, src and their kin
    kList,     // srcset: addresses, each with an optional width or density
    kModule,   // data-module: the program, a .wasm file beside the page
};

struct Attribute {
    std::string_view name;
    std::string_view value;
    Reference kind = Reference::kAddress;
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
}

// Whether `text` at `at` starts with `word`, whatever the case of its
// letters (HTML and CSS names are case-insensitive).
bool starts_with_word(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() - at < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

// The value of an attribute that names something the page loads, when one
// starts at `at`: its name after a space, a slash or a quote (a browser
// takes <img/src=...> and <a x=""href=...> too), in any case, then '='
// with or without spaces around it, then the value, quoted or not.
std::optional<Attribute> attribute_at(std::string_view page, std::size_t at) {
    // data-worker names the page's service worker, data-stream the script
    // that fetches a long page's document: scripts beside it.
    constexpr std::pair<std::string_view, Reference> kNames[] = {
        {"href", Reference::kAddress},        {"xlink:href", Reference::kAddress},
        {"src", Reference::kAddress},         {"poster", Reference::kAddress},
        {"data", Reference::kAddress},        {"action", Reference::kAddress},
        {"formaction", Reference::kAddress},  {"srcset", Reference::kList},
        {"imagesrcset", Reference::kList},    {"data-module", Reference::kModule},
        {"data-worker", Reference::kAddress}, {"data-stream", Reference::kAddress},
    };
    if (at == 0 || !(is_space(page[at - 1]) || page[at - 1] == '/' || page[at - 1] == '"' ||
                     page[at - 1] == '\'')) {
        return std::nullopt;
    }
    for (const auto& [name, kind] : kNames) {
        if (!starts_with_word(page, at, name)) {
            continue;
        }
        std::size_t next = at + name.size();
        while (next < page.size() && is_space(page[next])) {
            ++next;
        }
        if (next == page.size() || page[next] != '=') {
            continue;
        }
        ++next;
        while (next < page.size() && is_space(page[next])) {
            ++next;
        }
        if (next == page.size()) {
            return std::nullopt;
        }
        const char quote = page[next];
        if (quote != '"' && quote != '\'') {
            // An unquoted value ends at a space or the tag's end.
            const std::string_view value = page.substr(next);
            return Attribute{name, value.substr(0, value.find_first_of(" \t\n\r\f>")), kind};
        }
        const std::size_t end = page.find(quote, next + 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return Attribute{name, page.substr(next + 1, end - next - 1), kind};
    }
    return std::nullopt;
}

// The address of a CSS url(...) or @import "..." at `at`, when one starts
// there; `end` is then where it ends.
std::optional<std::string_view> style_reference_at(std::string_view page, std::size_t at,
                                                   std::size_t& end) {
    std::size_t next = at;
    bool function = false;
    if (starts_with_word(page, at, "url(")) {
        next += 4;
        function = true;
    } else if (starts_with_word(page, at, "@import")) {
        next += 7;
        while (next < page.size() && is_space(page[next])) {
            ++next;
        }
        if (starts_with_word(page, next, "url(")) {
            return style_reference_at(page, next, end);
        }
    } else {
        return std::nullopt;
    }
    while (next < page.size() && is_space(page[next])) {
        ++next;
    }
    if (next == page.size()) {
        return std::nullopt;
    }
    const char quote = page[next];
    if (quote == '"' || quote == '\'') {
        end = page.find(quote, next + 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        return page.substr(next + 1, end - next - 1);
    }
    if (!function) {
        return std::nullopt;  // @import takes a string or url()
    }
    end = page.find(')', next);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = page.substr(next, end - next);
    while (!value.empty() && is_space(value.back())) {
        value.remove_suffix(1);
    }
    return value;
}

// The address a <meta http-equiv="refresh" content="5; url=..."> that
// starts at `at` sends the browser to, when it is one.
std::optional<std::string_view> refresh_at(std::string_view page, std::size_t at) {
    if (!starts_with_word(page, at, "<meta")) {
        return std::nullopt;
    }
    const std::string_view tag = page.substr(at, page.find('>', at) - at);
    std::string lowered;
    for (const char c : tag) {
        lowered += lower(c);
    }
    const std::size_t equiv = lowered.find("http-equiv");
    if (equiv == std::string::npos || lowered.find("refresh", equiv) == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t content = lowered.find("content");
    if (content == std::string::npos) {
        return std::nullopt;
    }
    // The address follows the delay and a ';' or ',', with or without url=.
    const std::size_t separator = lowered.find_first_of(";,", content);
    if (separator == std::string::npos) {
        return std::nullopt;
    }
    std::size_t from = separator + 1;
    while (from < tag.size() && is_space(tag[from])) {
        ++from;
    }
    if (starts_with_word(tag, from, "url")) {
        from = tag.find('=', from);
        from = from == std::string_view::npos ? tag.size() : from + 1;
        while (from < tag.size() &&
               (is_space(tag[from]) || tag[from] == '\'' || tag[from] == '"')) {
            ++from;
        }
    }
    const std::size_t stop = tag.find_first_of("\"'> \t\n", from);
    return tag.substr(from, stop == std::string_view::npos ? std::string_view::npos : stop - from);
}

// One file of the page in `folder`, read whole.
std::optional<std::string> read_page_file(const std::filesystem::path& folder,
                                          const std::string& name, std::string& error) {
    const std::string path = (folder / name).string();
    // A FIFO or a device would read as whatever happens to come, or as
    // nothing; an empty file is a broken build. Either would be copied
    // into the new page as if it were the program's.
    std::error_code fault;
    const auto type = std::filesystem::symlink_status(path, fault).type();
    if (type == std::filesystem::file_type::not_found) {
        error = files::shown_path(path) + ": missing; this is not a doxview page";
        return std::nullopt;
    }
    // A link may lead anywhere (a key, a password file): what the page
    // publishes must be its own folder's files, so a link is never taken,
    // wherever it points.
    if (!fault && type == std::filesystem::file_type::symlink) {
        error = files::shown_path(path) +
                ": a symbolic link; a page publishes only the files of its own folder";
        return std::nullopt;
    }
    if (!fault && type != std::filesystem::file_type::regular) {
        error = files::shown_path(path) + ": not a regular file; this is not a doxview page";
        return std::nullopt;
    }
    auto bytes = files::read_file(path, error, kMaximumPageFile + 1);
    if (!bytes) {
        return std::nullopt;
    }
    if (bytes->size() > kMaximumPageFile) {
        error = files::shown_path(path) + ": over 64 MiB; this is not a doxview page";
        return std::nullopt;
    }
    if (bytes->empty()) {
        error = files::shown_path(path) + ": empty; this is not a doxview page";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Walks the sections once and notes where the data and data count sections lie, stepping over the
// rest by their sizes. The result holds offsets and no copy of the bytes.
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
            // A second data section is refused because ModuleData has room for one range, and
            // replace_memory rewrites one section.
            if (have_data) {
                error = "two data sections";
                return std::nullopt;
            }
            have_data = true;
            data.section_begin = section->begin;
            data.section_end = section->end;
            // A second reader, limited to the payload, leaves `in` at the next section whatever
            // happens inside this one.
            Reader segments{module, section->payload, section->end};
            if (!read_segments(segments, data, error)) {
                return std::nullopt;
            }
        } else if (section->id == kDataCountSection) {
            // The number in the section is not read: a rewrite replaces it with its own count, so
            // its place is enough.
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

// Builds memory from address 0 to the end of the furthest active segment, with zeros in the gaps,
// as a module's memory starts out. Segments at 1024 with 16 bytes and at 4096 with 4 bytes give
// 4100 bytes. The result is empty when `data` does not fit `module` or there is no active segment.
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
    // Kept in module order: where two segments overlap, the later one wins, as it does when the
    // module is started.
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
    // The whole area is replaced, so a block shorter than it leaves zeros behind it, not remains
    // of the old document.
    return replace_memory(module, data, area_address, format::kAreaBlockBytes, block, error);
}

// Makes the range of `size` bytes at `address` read as `block` followed by zeros. Segments that
// overlap the range are trimmed to what lies outside it, one new segment with the block is added
// after them, and the module is then copied around the new data section.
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
        // Both ranges exclude their end, so a segment that stops at `first` or starts at `last` is
        // not touched. Such an entry is copied byte for byte, as are passive ones, whose address
        // has no meaning.
        if (!segment.active || end <= first || begin >= last) {
            const auto entry = module.subspan(segment.entry_offset, segment.entry_size);
            segments.insert(segments.end(), entry.begin(), entry.end());
            ++count;
            continue;
        }
        // Both this and the next test can hold for one segment. With a range of 100 to 200 and a
        // segment of 90 to 220, the first 10 bytes stay at 90, and the 20 bytes from offset 110 on
        // go to 200. A segment wholly inside the range leaves nothing.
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
    // Trailing zeros need not be stored, because the range has been cleared of the old segments
    // and memory starts as zeros. A block of zeros alone still gets its segment, with no bytes, so
    // the count goes up by one either way.
    while (used > 0 && block[used - 1] == 0) {
        --used;
    }
    put_segment(segments, address, block.first(used));
    ++count;

    // The count stands ahead of the segments and its length varies with its value, so the segments
    // are gathered first and joined to it here.
    std::vector<std::uint8_t> payload;
    put_u32(payload, count);
    payload.insert(payload.end(), segments.begin(), segments.end());
    // put_section writes the size as a 32-bit number and would cut off a larger one.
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
        // Position and id must both match. If the data section is not where `data` says, nothing
        // is replaced and the check after the loop reports it.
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

// The order is the order of preference, as read_page takes the first folder that holds an index.
// Whether the folders exist is not checked here. A program in /usr/bin looks in
// /usr/share/doxview/web/site.
std::vector<std::filesystem::path> bundle_folders() {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // With no path to the program there is nothing to start from, and the empty list makes
    // read_page report that no build was found.
    if (error) {
        return folders;
    }
    folders.push_back(program.parent_path().parent_path() / "share" / "doxview" / "web" / "site");
    // A doxpack in its build folder finds there the name of the browser
    // build it goes with; an installed one has no such file beside it, so
    // no folder of the machine that built it is ever looked in.
    std::ifstream note(program.parent_path() / kWebBuildNote);
    std::string web_build;
    if (std::getline(note, web_build) && !web_build.empty()) {
        folders.push_back(std::filesystem::path(web_build) / "site");
    }
    return folders;
}

namespace {

// Adds `value`, an address index.html gives, to the files of the page: a
// file beside it is named once; an empty value and a fragment name no
// file. False, with `error` saying why, for an address of another host or
// with a scheme (the page loads nothing from elsewhere) and for anything
// but a plain name of a file beside it.
bool add_reference(std::string_view value, std::string_view where, PageNames& names,
                   std::string& error) {
    if (value.empty() || value.front() == '#') {
        return true;
    }
    const std::string place = std::string(kIndexFile) + ": " + std::string(where);
    if (has_scheme(value) || value.starts_with("//") || value.starts_with("\\\\") ||
        value.starts_with("/\\") || value.starts_with("\\/")) {
        error = place + "\"" + shown(value) +
                "\" is an address of another host; the page loads only files of its own folder";
        return false;
    }
    if (!is_plain_name(value)) {
        error = std::string(kIndexFile) + ": \"" + shown(value) +
                "\" is not a file beside it; a page names only files in its own folder";
        return false;
    }
    if (std::find(names.files.begin(), names.files.end(), value) == names.files.end()) {
        if (names.files.size() == kMaximumPageFiles) {
            error = std::string(kIndexFile) + ": names over " + std::to_string(kMaximumPageFiles) +
                    " files; this is not a doxview page";
            return false;
        }
        names.files.emplace_back(value);
    }
    return true;
}

// Each address of a srcset: the candidates are separated by commas, each an
// address and an optional width or density after a space.
bool add_list(std::string_view list, std::string_view where, PageNames& names, std::string& error) {
    std::size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && (is_space(list[at]) || list[at] == ',')) {
            ++at;
        }
        std::size_t end = at;
        while (end < list.size() && !is_space(list[end])) {
            ++end;
        }
        std::string_view address = list.substr(at, end - at);
        const bool last = !address.empty() && address.back() == ',';
        if (last) {
            address.remove_suffix(1);
        }
        if (at < list.size() && !add_reference(address, where, names, error)) {
            return false;
        }
        at = last ? end : list.find(',', end);
        if (at == std::string_view::npos) {
            break;
        }
    }
    return true;
}

}  // namespace

std::optional<PageNames> page_names(std::string_view index, std::string& error) {
    PageNames names;
    int modules = 0;
    for (std::size_t at = 0; at < index.size(); ++at) {
        if (const auto refresh = refresh_at(index, at)) {
            if (!refresh->empty() && !add_reference(*refresh, "a refresh to ", names, error)) {
                return std::nullopt;
            }
            continue;
        }
        std::size_t end = at;
        if (const auto style = style_reference_at(index, at, end)) {
            if (!add_reference(*style, "", names, error)) {
                return std::nullopt;
            }
            at = end;
            continue;
        }
        const auto attribute = attribute_at(index, at);
        if (!attribute) {
            continue;
        }
        const std::string_view value = attribute->value;
        if (attribute->kind == Reference::kModule) {
            ++modules;
            if (!is_plain_name(value) || !value.ends_with(".wasm")) {
                error = std::string(kIndexFile) + ": data-module=\"" + shown(value) +
                        "\" is not a .wasm file beside it";
                return std::nullopt;
            }
            names.module = value;
        }
        const std::string where = std::string(attribute->name) + "=";
        const bool added = attribute->kind == Reference::kList
                               ? add_list(value, where, names, error)
                               : add_reference(value, where, names, error);
        if (!added) {
            return std::nullopt;
        }
    }
    if (modules != 1) {
        error = std::string(kIndexFile) +
                (modules == 0 ? ": names no module (data-module)" : ": names more than one module");
        return std::nullopt;
    }
    return names;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
    static_assert(SHA256_DIGEST_SIZE == 32);
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_ctx context{};
    sha256_init(&context);
    sha256_update(&context, bytes.size(), bytes.data());
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

bool is_document_name(std::string_view name) {
    constexpr std::string_view kStem = "document.";
    constexpr std::string_view kExtension = ".dox";
    return name == "document.dox" ||
           (name.size() == kStem.size() + kHashDigits + kExtension.size() &&
            name.starts_with(kStem) && name.ends_with(kExtension) &&
            is_hash(name.substr(kStem.size(), kHashDigits)));
}

std::string hashed_name(std::string_view name, std::span<const std::uint8_t> bytes) {
    const auto digest = sha256(bytes);
    std::string hash;
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < kHashDigits / 2; ++i) {
        hash += kHex[digest[i] >> 4];
        hash += kHex[digest[i] & 0x0F];
    }
    const std::size_t dot = name.rfind('.');
    std::string_view stem = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
    const std::size_t inner = stem.rfind('.');
    if (inner != std::string_view::npos && is_hash(stem.substr(inner + 1))) {
        stem = stem.substr(0, inner);
    }
    return std::string(stem) + "." + hash + std::string(extension);
}

// Loads the page from `bundle`, or from the first of bundle_folders that has an index when
// `bundle` is empty. The index is the first of the page's files, and the program is known by its
// position among them.
std::optional<Page> read_page(const std::string& bundle, std::string& error) {
    std::vector<std::filesystem::path> folders;
    if (!bundle.empty()) {
        // A browser build's folder holds the page to serve in site/.
        std::error_code missing;
        const std::filesystem::path site = std::filesystem::path(bundle) / "site";
        // The folder given comes first: site/ is used when that folder has no index of its own and
        // site/ has one. Otherwise the folder is kept as given, and the search below reports it if
        // it has none.
        const bool build =
            !std::filesystem::exists(std::filesystem::path(bundle) / kIndexFile, missing) &&
            std::filesystem::exists(site / kIndexFile, missing);
        folders.push_back(build ? site : std::filesystem::path(bundle));
    } else {
        folders = bundle_folders();
    }
    std::filesystem::path found;
    std::string tried;
    for (const std::filesystem::path& folder : folders) {
        std::error_code missing;
        if (std::filesystem::exists(folder / kIndexFile, missing)) {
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
    auto index = read_page_file(found, kIndexFile, error);
    if (!index) {
        return std::nullopt;
    }
    const auto names = page_names(*index, error);
    if (!names) {
        // Puts the full path in place of the bare file name that page_names puts at the start of
        // its messages.
        error = (found / kIndexFile).string() + error.substr(std::strlen(kIndexFile));
        return std::nullopt;
    }
    page.files.push_back({kIndexFile, std::move(*index)});
    std::vector<std::string> wanted = names->files;
    // The licence is loaded even when the index does not link to it, so a page without that file
    // is refused.
    if (std::find(wanted.begin(), wanted.end(), kLicenceFile) == wanted.end()) {
        wanted.emplace_back(kLicenceFile);
    }
    for (const std::string& name : wanted) {
        // A page may link to its own index, which is already in the list.
        if (name == kIndexFile) {
            continue;
        }
        auto bytes = read_page_file(found, name, error);
        if (!bytes) {
            return std::nullopt;
        }
        if (name == names->module) {
            // The size before the push is the position the program is about to take.
            page.program = page.files.size();
        }
        page.files.push_back({name, std::move(*bytes)});
    }
    const std::string program = (found / names->module).string();
    const std::string& program_bytes = page.files[page.program].bytes;
    // A view of the bytes held in page.files. Adding a file after this point could move them and
    // leave the view dangling.
    const std::span<const std::uint8_t> module(
        reinterpret_cast<const std::uint8_t*>(program_bytes.data()), program_bytes.size());
    auto data = read_module(module, error);
    if (!data) {
        error = program + ": " + error;
        return std::nullopt;
    }
    // The memory image starts at address 0, so a position found in it is also an address in the
    // module's memory, the form replace_block takes.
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
