/*
 * Puts another code page into a built page's program by overwriting parts of its initial memory.
 * Both public functions lay that memory out from the module, search it for a mark, compare the
 * code page number stored there with the one asked for, and pass replacement bytes to
 * rewrite_memory. That helper renews the program's bytes and page.data together, so that a
 * following call searches memory that matches the module. Character table and glyph area have
 * marks of their own and are changed apart, so a page that is to have both in a new code page
 * needs both calls.
 */
#include "tools/doxpack/page_glyphs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "format/code_page_tables.h"
#include "format/glyph_area.h"

#if DOXVIEW_PAGE_GLYPHS
#include "pixels/vga.h"
#endif

namespace doxpack {

std::optional<std::vector<std::uint8_t>> code_page_glyph_table(int code_page) {
#if DOXVIEW_PAGE_GLYPHS
    std::vector<std::uint8_t> table(format::kGlyphTableBytes);
    // Glyphs lie end to end in order of their codes, 16 bytes each, so code 65 starts at byte 65 *
    // 16 = 1040.
    for (int code = 0; code < 256; ++code) {
        const std::uint8_t* rows = pixels::glyph_rows(static_cast<std::uint8_t>(code), code_page);
        std::copy_n(rows, 16, table.begin() + static_cast<std::ptrdiff_t>(code) * 16);
    }
    return table;
#else
    (void)code_page;
    return std::nullopt;
#endif
}

namespace {

// `bytes` written at `address` of the program's initial memory; the page's
// module data read again.
bool rewrite_memory(web::Page& page, std::size_t address, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    web::PageFile& program = page.files[page.program];
    const auto* module = reinterpret_cast<const std::uint8_t*>(program.bytes.data());
    // The length to replace is the length of the new bytes, so callers must pass an area as large
    // as the one it covers.
    const auto rewritten =
        web::replace_memory({module, program.bytes.size()}, page.data,
                            static_cast<std::uint32_t>(address), bytes.size(), bytes, error);
    if (!rewritten) {
        error = program.name + ": " + error;
        return false;
    }
    program.bytes.assign(rewritten->begin(), rewritten->end());
    // page.data describes the module it was read from, and initial_memory takes the two together;
    // without this a second change would work from the old data.
    auto data = web::read_module({rewritten->data(), rewritten->size()}, error);
    if (!data) {
        error = program.name + ": " + error;
        return false;
    }
    page.data = std::move(*data);
    return true;
}

}  // namespace

bool give_page_code_page(web::Page& page, int code_page, std::string& error) {
    const web::PageFile& program = page.files[page.program];
    const auto* module = reinterpret_cast<const std::uint8_t*>(program.bytes.data());
    const std::vector<std::uint8_t> memory =
        web::initial_memory({module, program.bytes.size()}, page.data);
    // The place of the mark is taken as the start of the table, so the mark has to stay the first
    // field of CodePageTable.
    const auto mark = std::search(memory.begin(), memory.end(), format::tables::kTableMark,
                                  format::tables::kTableMark + format::tables::kTableMarkBytes);
    const auto address = static_cast<std::size_t>(mark - memory.begin());
    constexpr std::size_t kTableBytes = sizeof(format::tables::CodePageTable);
    if (mark == memory.end() || memory.size() - address < kTableBytes) {
        if (code_page == 437) {
            return true;  // a page of its time shows 437 as it always has
        }
        error = program.name + ": the page's program has no code page table (it was made " +
                "before pages had code pages); make it anew from a newer doxview";
        return false;
    }
    // Copied out because a place found by searching bytes need not be aligned for an int32_t.
    std::int32_t held = 0;
    std::memcpy(&held, memory.data() + address + offsetof(format::tables::CodePageTable, number),
                sizeof held);
    if (held == code_page) {
        return true;
    }
    for (std::size_t at = 0; at < format::tables::kCodePageTableCount; ++at) {
        const format::tables::CodePageTable& table = *format::tables::kCodePageTables[at];
        if (table.number == code_page) {
            // The table goes in byte for byte as doxpack holds it, number included, so doxpack and
            // the page's program must agree on the struct's layout.
            const auto* first = reinterpret_cast<const std::uint8_t*>(&table);
            return rewrite_memory(page, address, {first, first + kTableBytes}, error);
        }
    }
    error = "code page " + std::to_string(code_page) + " has no table in this doxpack";
    return false;
}

bool give_page_glyphs(web::Page& page, int code_page, std::string& error) {
    web::PageFile& program = page.files[page.program];
    const auto* module = reinterpret_cast<const std::uint8_t*>(program.bytes.data());
    const std::span<const std::uint8_t> bytes(module, program.bytes.size());
    const std::vector<std::uint8_t> memory = web::initial_memory(bytes, page.data);
    const auto mark = std::search(memory.begin(), memory.end(), format::kGlyphMark,
                                  format::kGlyphMark + format::kGlyphMarkBytes);
    const auto address = static_cast<std::size_t>(mark - memory.begin());
    // Header and glyphs must both lie within the memory after the mark; the reads below rely on
    // it.
    if (mark == memory.end() ||
        memory.size() - address < format::kGlyphHeaderBytes + format::kGlyphTableBytes) {
        if (code_page == 437) {
            return true;  // a page of its time draws 437 as it always has
        }
        error = program.name + ": the page's program has no glyph area (it was made before pages " +
                "had code pages); make it anew from a newer doxview";
        return false;
    }
    // The number is stored low byte first: 437 is 0xB5 then 0x01, and 0xB5 | (0x01 << 8) gives 437
    // again.
    const int held = memory[address + format::kGlyphCodePageOffset] |
                     (memory[address + format::kGlyphCodePageOffset + 1] << 8);
    if (held == code_page) {
        return true;
    }
    // Asked for only after the comparison, so a doxpack without glyphs still accepts a page that
    // holds the right ones.
    const auto table = code_page_glyph_table(code_page);
    if (!table) {
        error =
            "this doxpack was built without the pixel face's glyphs (xfonts-terminus), so "
            "it cannot draw the page in code page " +
            std::to_string(code_page);
        return false;
    }
    // The header is taken from the page itself and only its two number bytes change, which keeps
    // the mark and whatever else stands in it.
    std::vector<std::uint8_t> area(
        memory.begin() + static_cast<std::ptrdiff_t>(address),
        memory.begin() + static_cast<std::ptrdiff_t>(address + format::kGlyphHeaderBytes));
    area[format::kGlyphCodePageOffset] = static_cast<std::uint8_t>(code_page & 0xFF);
    area[format::kGlyphCodePageOffset + 1] = static_cast<std::uint8_t>(code_page >> 8);
    area.insert(area.end(), table->begin(), table->end());
    return rewrite_memory(page, address, area, error);
}

}  // namespace doxpack
