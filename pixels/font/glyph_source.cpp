#include "pixels/font/glyph_source.h"

#include <cstdint>
#include <cstdio>

#include "format/code_page.h"
#include "format/cp437.h"
#include "pixels/glyph_table.h"

namespace pixels::font {

namespace {

std::string hex(unsigned value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%0*X", digits, value);
    return text.data();
}

}  // namespace

std::array<Rows, 256> code_page_glyphs(const Font& font, std::string& error, int code_page) {
    std::array<Rows, 256> glyphs{};
    std::string missing;
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        if (code != 0 && format::code_page_character(code_page, byte) == 0) {
            continue;  // unassigned: blank
        }
        const char32_t code_point = format::code_page_glyph(code_page, byte);
        const auto glyph = font.glyphs.find(code_point);
        if (glyph == font.glyphs.end()) {
            missing += "code page " + std::to_string(code_page) + " character " +
                       std::to_string(code) + " (U+" + hex(static_cast<unsigned>(code_point), 4) +
                       ") has no glyph in the font\n";
            continue;
        }
        glyphs[static_cast<std::size_t>(code)] = glyph->second;
    }
    if (!missing.empty()) {
        missing.pop_back();
        error = missing;
        return {};
    }
    return glyphs;
}

std::string glyph_table_source(const std::vector<CodePageRows>& tables, const std::string& origin) {
    std::string out = "// Generated at build time from " + origin +
                      ": the 16 rows of each character of\n"
                      "// each code page, top first, bit 7 the leftmost pixel. Do not edit.\n\n"
                      "#include \"pixels/glyph_table.h\"\n\n"
                      "namespace pixels {\n\n"
                      "alignas(16) const std::uint8_t kGlyphArea[] = {\n    ";
    for (std::size_t at = 0; at < format::kGlyphMarkBytes; ++at) {
        out += "0x" + hex(static_cast<std::uint8_t>(format::kGlyphMark[at]), 2) + ", ";
    }
    const auto first = static_cast<unsigned>(tables.empty() ? 0 : tables.front().code_page);
    out += "\n    0x" + hex(tables.size() & 0xFF, 2) + ", 0x" +
           hex((tables.size() >> 8) & 0xFF, 2) + ", 0x" + hex(first & 0xFF, 2) + ", 0x" +
           hex((first >> 8) & 0xFF, 2);
    for (std::size_t at = format::kGlyphCodePageOffset + 2; at < format::kGlyphHeaderBytes; ++at) {
        out += ", 0x00";
    }
    out += ",\n";
    for (const CodePageRows& table : tables) {
        out += "    // code page " + std::to_string(table.code_page) + "\n";
        for (int code = 0; code < 256; ++code) {
            out += "   ";
            const Rows& rows = table.glyphs[static_cast<std::size_t>(code)];
            for (std::size_t y = 0; y < rows.size(); ++y) {
                out += " 0x" + hex(rows[y], 2) + ",";
            }
            out += "  // " + std::to_string(code) + " U+" +
                   hex(static_cast<unsigned>(format::code_page_glyph(
                           table.code_page, static_cast<std::uint8_t>(code))),
                       4) +
                   "\n";
        }
    }
    out += "};\n\nconst int kGlyphCodePages[] = {";
    for (std::size_t at = 0; at < tables.size(); ++at) {
        out += (at == 0 ? "" : ", ") + std::to_string(tables[at].code_page);
    }
    out += "};\n\nconst std::size_t kGlyphTableCount = " + std::to_string(tables.size()) +
           ";\n\n}  // namespace pixels\n";
    return out;
}

}  // namespace pixels::font
