// doxcodepages: writes the code page tables of the format library from the
// C library's iconv, so that no table is typed by hand. Run by the build;
// a code page iconv does not know stops the build with one line and exit
// status 1.
//
// For each code page it writes the character of every byte (0 where the
// code page leaves the byte unassigned), the bytes by character (sorted,
// for a binary search), a 256-byte case-fold table and which bytes are
// letters. Unicode's case mapping and categories come from utf8proc.

#include <iconv.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "format/code_page_tables.h"

namespace {

struct Source {
    int number;
    const char* iconv_name;
};

// The code pages a reader can carry, by the names glibc's iconv gives them.
constexpr Source kSources[] = {
    {437, "IBM437"}, {737, "CP737"},  {775, "CP775"},  {850, "IBM850"}, {852, "IBM852"},
    {855, "IBM855"}, {857, "IBM857"}, {858, "IBM858"}, {860, "IBM860"}, {861, "IBM861"},
    {863, "IBM863"}, {865, "IBM865"}, {866, "IBM866"}, {869, "IBM869"}, {1125, "CP1125"},
};

// What the PC's text screen draws for the control codes 1-31 and 127 in
// every code page: the VGA font's graphic glyphs, which iconv does not
// know (it maps those bytes to the controls themselves).
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kHouse = 0x2302;  // byte 127

// The character iconv gives for one byte of a code page, or 0 when the code
// page has none there.
char32_t convert_byte(iconv_t converter, std::uint8_t byte) {
    char in = static_cast<char>(byte);
    std::array<char, 8> out{};
    char* in_at = &in;
    std::size_t in_left = 1;
    char* out_at = out.data();
    std::size_t out_left = out.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
        in_left != 0 || out.size() - out_left != 4) {
        return 0;
    }
    // UTF-32BE, one character.
    return (static_cast<char32_t>(static_cast<std::uint8_t>(out[0])) << 24) |
           (static_cast<char32_t>(static_cast<std::uint8_t>(out[1])) << 16) |
           (static_cast<char32_t>(static_cast<std::uint8_t>(out[2])) << 8) |
           static_cast<char32_t>(static_cast<std::uint8_t>(out[3]));
}

bool is_letter(char32_t code_point) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
            return true;
        default:
            return false;
    }
}

struct Table {
    int number = 0;
    std::string iconv_name;
    std::array<char32_t, 256> characters{};
    std::array<std::uint8_t, 256> fold{};
    std::array<bool, 256> letters{};
    std::vector<std::pair<char32_t, std::uint8_t>> bytes;
};

// The lower-case form a case-blind search compares. Code page 437 keeps the
// reader's first rule, a-z only; Turkish (857) pairs I with dotless ı and
// İ with i; every other code page folds each letter to its lower case when
// the code page holds that too.
char32_t lower_case(int number, char32_t code_point) {
    if (number == 437) {
        return code_point >= 'A' && code_point <= 'Z' ? code_point + 32 : code_point;
    }
    if (number == 857 && code_point == 'I') {
        return 0x0131;
    }
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(code_point)));
}

bool make_table(const Source& source, Table& table) {
    const iconv_t converter = iconv_open("UTF-32BE", source.iconv_name);
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {
        std::cerr << "doxcodepages: iconv does not know " << source.iconv_name << "\n";
        return false;
    }
    table.number = source.number;
    table.iconv_name = source.iconv_name;
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        char32_t character = 0;
        if (code < 32) {
            character = kControlGlyphs[byte];
        } else if (code == 127) {
            character = kHouse;
        } else {
            character = convert_byte(converter, byte);
        }
        table.characters[byte] = character;
    }
    iconv_close(converter);
    // The byte of each character: the printable ASCII and the upper half
    // first, so that a character a code page has both there and among the
    // control glyphs (§ and ¶ in 850) is written as the byte a line can hold.
    for (int pass = 0; pass < 2; ++pass) {
        for (int code = 1; code < 256; ++code) {
            const bool control = code < 32 || code == 127;
            const char32_t character = table.characters[static_cast<std::size_t>(code)];
            if (control != (pass == 1) || character == 0) {
                continue;
            }
            const bool known =
                std::any_of(table.bytes.begin(), table.bytes.end(),
                            [&](const auto& entry) { return entry.first == character; });
            if (!known) {
                table.bytes.emplace_back(character, static_cast<std::uint8_t>(code));
            }
        }
    }
    std::sort(table.bytes.begin(), table.bytes.end());
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        const char32_t character = table.characters[byte];
        table.fold[byte] = byte;
        table.letters[byte] = code > 127 && character != 0 && is_letter(character);
        if (code < 32 || code == 127 || character == 0) {
            continue;
        }
        const char32_t lower = lower_case(table.number, character);
        const auto found = std::lower_bound(table.bytes.begin(), table.bytes.end(),
                                            std::pair{lower, std::uint8_t{0}});
        if (found != table.bytes.end() && found->first == lower && found->second >= 32 &&
            found->second != 127) {
            table.fold[byte] = found->second;
        }
    }
    return true;
}

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string table_source(const std::vector<Table>& tables) {
    std::ostringstream out;
    out << "// Made by doxcodepages from the C library's iconv; do not edit.\n"
           "#include \"format/code_page_tables.h\"\n\n"
           "namespace format::tables {\n\n"
           // Each table an object of its own, so that a program's link puts
           // it in a section of its own and a run that reads one code page
           // (437, as a rule) leaves the others' pages alone.
           "namespace {\n\n";
    for (const Table& table : tables) {
        out << "const CodePageTable kTable" << table.number << " = {{";
        for (std::size_t at = 0; at < format::tables::kTableMarkBytes; ++at) {
            out << (at > 0 ? ", " : "") << static_cast<int>(format::tables::kTableMark[at]);
        }
        out << "},\n     " << table.number << ", \"" << table.iconv_name << "\",\n     {";
        for (int code = 0; code < 256; ++code) {
            out << (code % 8 == 0 && code > 0 ? "\n      "
                    : code > 0                ? " "
                                              : "")
                << hex(table.characters[static_cast<std::size_t>(code)], 4) << ",";
        }
        out << "},\n     {";
        for (int code = 0; code < 256; ++code) {
            out << (code % 16 == 0 && code > 0 ? "\n      "
                    : code > 0                 ? " "
                                               : "")
                << static_cast<int>(table.fold[static_cast<std::size_t>(code)]) << ",";
        }
        out << "},\n     {";
        for (int word = 0; word < 8; ++word) {
            std::uint32_t bits = 0;
            for (int bit = 0; bit < 32; ++bit) {
                if (table.letters[static_cast<std::size_t>(word) * 32 +
                                  static_cast<std::size_t>(bit)]) {
                    bits |= std::uint32_t{1} << bit;
                }
            }
            out << (word > 0 ? " " : "") << hex(bits, 8) << "u,";
        }
        out << "},\n     " << table.bytes.size() << ",\n     {";
        for (std::size_t at = 0; at < table.bytes.size(); ++at) {
            out << (at % 6 == 0 && at > 0 ? "\n      "
                    : at > 0              ? " "
                                          : "")
                << "{" << hex(table.bytes[at].first, 4) << ", "
                << static_cast<int>(table.bytes[at].second) << "},";
        }
        out << "}};\n\n";
    }
    out << "}  // namespace\n\nconst CodePageTable* const kCodePageTables[] = {\n";
    for (const Table& table : tables) {
        out << "    &kTable" << table.number << ",\n";
    }
    out << "};\n\nconst std::size_t kCodePageTableCount = " << tables.size()
        << ";\n\n}  // namespace format::tables\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    // --one: code page 437 alone, for the browser page, which doxpack gives
    // its own reader's table.
    const bool one = argc == 3 && std::string(argv[1]) == "--one";
    if (argc != 2 && !one) {
        std::cerr << "Usage: doxcodepages [--one] OUTPUT.cpp\n";
        return 2;
    }
    const std::string output = argv[one ? 2 : 1];
    std::vector<Table> tables;
    for (const Source& source : kSources) {
        if (one && source.number != 437) {
            continue;
        }
        Table table;
        if (!make_table(source, table)) {
            return 1;
        }
        tables.push_back(std::move(table));
    }
    // Written beside the target and renamed over it, so that a failed run
    // leaves no half table for the next build to compile.
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << table_source(tables);
        if (!out.flush()) {
            std::cerr << "doxcodepages: " << temporary << ": cannot write\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, output, code);
    if (code) {
        std::cerr << "doxcodepages: " << output << ": " << code.message() << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
