#include "format/code_page.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "format/code_page_tables.h"
#include "format/cp437.h"

namespace format {

namespace {

constexpr char32_t kNoBreakSpace = 0xA0;

// The table of a code page; an unknown number reads as the first, 437 in a
// native build, so a damaged record still shows the PC's own characters.
// The browser page holds one table, its reader's own, which doxpack wrote
// over the 437 it was built with: every code page reads as that one.
const tables::CodePageTable& table_of(int page) {
    for (std::size_t at = 0; at < tables::kCodePageTableCount; ++at) {
        if (tables::kCodePageTables[at]->number == page) {
            return *tables::kCodePageTables[at];
        }
    }
    return *tables::kCodePageTables[0];
}

bool is_control_code(std::uint8_t code) {
    return code < 32 || code == 127;
}

}  // namespace

bool is_code_page(int number) {
    return std::find(std::begin(kCodePages), std::end(kCodePages), number) != std::end(kCodePages);
}

// At most one prefix is taken off, so "cpibm866" still holds letters and is refused. A leading
// zero is refused as well, so each number has one spelling after its prefix.
std::optional<int> parse_code_page(std::string_view name) {
    std::string lower;
    for (const char letter : name) {
        // The cast matters because tolower is undefined for a negative char, which a byte above
        // 127 may be.
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    }
    std::string_view digits = lower;
    for (const std::string_view prefix : {"cp", "ibm"}) {
        if (digits.starts_with(prefix)) {
            digits.remove_prefix(prefix.size());
            break;
        }
    }
    if (digits.empty() || digits.size() > 4 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char digit) { return digit >= '0' && digit <= '9'; })) {
        return std::nullopt;
    }
    // With one to four digits checked above, stoi can neither throw nor overflow.
    const int number = std::stoi(std::string(digits));
    if (!is_code_page(number)) {
        return std::nullopt;
    }
    return number;
}

std::string code_page_iconv_name(int page) {
    return std::string(table_of(page).iconv_name);
}

std::string code_page_list() {
    std::vector<int> numbers(std::begin(kCodePages), std::end(kCodePages));
    std::sort(numbers.begin(), numbers.end());
    std::string list;
    for (const int number : numbers) {
        list += (list.empty() ? "" : ", ") + std::to_string(number);
    }
    return list;
}

char32_t code_page_character(int page, std::uint8_t code) {
    return code == 0 ? char32_t{' '} : table_of(page).characters[code];
}

char32_t code_page_glyph(int page, std::uint8_t code) {
    const char32_t character = table_of(page).characters[code];
    return code == 0 || character == 0 || character == kNoBreakSpace ? char32_t{' '} : character;
}

// Characters from space to "~" return their own number without a table. The rest rely on the
// entries being sorted by character, and only the first byte_count of them are searched.
int unicode_to_code_page(int page, char32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) {
        return static_cast<int>(code_point);
    }
    const tables::CodePageTable& table = table_of(page);
    const auto* end = table.bytes + table.byte_count;
    const auto* found = std::lower_bound(table.bytes, end, code_point,
                                         [](const tables::CodePageByte& entry, char32_t wanted) {
                                             return entry.character < wanted;
                                         });
    if (found == end || found->character != code_point) {
        return -1;
    }
    return found->byte;
}

std::optional<std::uint8_t> printable_in_code_page(int page, char32_t code_point) {
    const int code = unicode_to_code_page(page, code_point);
    // The test for -1 comes before the cast, which would turn it into 255. U+263A is found as code
    // 1 and still gives nothing.
    if (code < 0 || is_control_code(static_cast<std::uint8_t>(code))) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(code);
}

std::uint8_t fold_case(int page, std::uint8_t code) {
    return table_of(page).fold[code];
}

bool is_code_page_letter(int page, std::uint8_t code) {
    // One bit for each byte: code 130 is bit 2 of word 4.
    return ((table_of(page).letters[code / 32] >> (code % 32)) & 1U) != 0;
}

// Byte 130 of code page 850 is é, which 437 also holds at 130, so it gives "e"; byte 128 of 866 is
// a Cyrillic letter 437 lacks, so it gives "?". An unassigned byte becomes a space through its
// glyph.
char code_page_to_ascii(int page, std::uint8_t code) {
    if (page == kDefaultCodePage || code < 128) {
        return cp437_to_ascii(code);
    }
    const char32_t character = code_page_glyph(page, code);
    const int in_437 = unicode_to_code_page(kDefaultCodePage, character);
    return in_437 < 0 ? '?' : cp437_to_ascii(static_cast<std::uint8_t>(in_437));
}

}  // namespace format
