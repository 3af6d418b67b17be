#include "text/plain_forms.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "format/cp437.h"

namespace text {

namespace {

struct Replacement {
    char32_t code_point;
    std::string_view text;
};

// Typographic characters that code page 437 lacks (or holds only as a
// control code, like the bullet at 7) and the ASCII people would type.
// The no-break space is not among them: code page 437 has it, at 255.
constexpr Replacement kPunctuation[] = {
    {0x2010, "-"},   {0x2011, "-"},                   // hyphen, non-breaking hyphen
    {0x2012, "-"},   {0x2013, "-"},  {0x2014, "-"},   // figure, en and em dash
    {0x2015, "-"},   {0x2212, "-"},                   // horizontal bar, minus sign
    {0x201C, "\""},  {0x201D, "\""}, {0x201E, "\""},  // double quotes
    {0x201F, "\""},                                   // double high reversed quote
    {0x2018, "'"},   {0x2019, "'"},  {0x201A, "'"},   // single quotes
    {0x201B, "'"},                                    // single high reversed quote
    {0x2039, "<"},   {0x203A, ">"},                   // single angle quotes
    {0x2026, "..."},                                  // ellipsis
    {0x2022, "*"},                                    // bullet
    {0x2007, " "},   {0x2009, " "},  {0x200A, " "},   // figure, thin, hair space
    {0x202F, " "},                                    // narrow no-break space
};

// Letters that Unicode does not decompose into a base letter and an accent,
// and what a reader of code page 437 would write for them.
constexpr Replacement kLetters[] = {
    {0x0141, "L"},  {0x0142, "l"},   // L and l with stroke
    {0x00D8, "O"},  {0x00F8, "o"},   // O and o with stroke
    {0x0110, "D"},  {0x0111, "d"},   // D and d with stroke
    {0x0152, "OE"}, {0x0153, "oe"},  // ligatures OE and oe
    {0x00DE, "Th"}, {0x00FE, "th"},  // thorn
    {0x0131, "i"},                   // dotless i
};

template <std::size_t count>
std::optional<std::string_view> find_replacement(const Replacement (&table)[count],
                                                 char32_t code_point) {
    for (const Replacement& replacement : table) {
        if (replacement.code_point == code_point) {
            return replacement.text;
        }
    }
    return std::nullopt;
}

// A character written whole in code page 437: its byte, or its listed
// stand-in.
std::optional<std::string> as_cp437(char32_t code_point) {
    if (const auto byte = printable_cp437(code_point)) {
        return std::string(1, *byte);
    }
    if (const auto letter = find_replacement(kLetters, code_point)) {
        return std::string(*letter);
    }
    return std::nullopt;
}

// The longest start of a canonical decomposition (base letter and accents)
// that composes into one character code page 437 shows: accents are
// dropped from the end until what is left exists.
std::optional<std::string> without_accents(char32_t code_point) {
    std::array<utf8proc_int32_t, 8> parts{};
    int last_boundary_class = 0;
    const utf8proc_ssize_t count =
        utf8proc_decompose_char(static_cast<utf8proc_int32_t>(code_point), parts.data(),
                                parts.size(), UTF8PROC_DECOMPOSE, &last_boundary_class);
    if (count < 2 || count > static_cast<utf8proc_ssize_t>(parts.size())) {
        return std::nullopt;
    }
    for (utf8proc_ssize_t kept = count - 1; kept >= 1; --kept) {
        std::array<utf8proc_int32_t, 8> start = parts;
        const utf8proc_ssize_t composed =
            utf8proc_normalize_utf32(start.data(), kept, UTF8PROC_COMPOSE);
        if (composed == 1) {
            if (auto form = as_cp437(static_cast<char32_t>(start[0]))) {
                return form;
            }
        }
    }
    return std::nullopt;
}

// The compatibility form with its accents stripped, when every character
// of it exists in code page 437.
std::optional<std::string> compatibility_form(char32_t code_point) {
    std::array<utf8proc_int32_t, 18> parts{};
    int last_boundary_class = 0;
    const utf8proc_ssize_t count = utf8proc_decompose_char(
        static_cast<utf8proc_int32_t>(code_point), parts.data(), parts.size(),
        static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT | UTF8PROC_STRIPMARK),
        &last_boundary_class);
    if (count < 1 || count > static_cast<utf8proc_ssize_t>(parts.size()) ||
        (count == 1 && static_cast<char32_t>(parts[0]) == code_point)) {
        return std::nullopt;
    }
    const utf8proc_ssize_t composed =
        utf8proc_normalize_utf32(parts.data(), count, UTF8PROC_COMPOSE);
    std::string form;
    for (utf8proc_ssize_t at = 0; at < composed; ++at) {
        const auto part = as_cp437(static_cast<char32_t>(parts[static_cast<std::size_t>(at)]));
        if (!part) {
            return std::nullopt;
        }
        form += *part;
    }
    return form;
}

}  // namespace

std::optional<char> printable_cp437(char32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F) {
        return static_cast<char>(code_point);
    }
    // The upper half of code page 437 by code point, made once from the
    // format library's table, so that a long text is not searched through
    // all 256 codes for each of its characters.
    using Entry = std::pair<char32_t, std::uint8_t>;
    static const std::vector<Entry> upper = [] {
        std::vector<Entry> entries;
        for (int code = 128; code < 256; ++code) {
            const auto byte = static_cast<std::uint8_t>(code);
            const char32_t shown = code == 255 ? char32_t{0xA0} : format::cp437_to_unicode(byte);
            if (format::unicode_to_cp437(shown) == code) {
                entries.emplace_back(shown, byte);
            }
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }();
    const auto found = std::lower_bound(upper.begin(), upper.end(), Entry{code_point, 0});
    if (found == upper.end() || found->first != code_point) {
        return std::nullopt;
    }
    return static_cast<char>(found->second);
}

std::optional<std::string_view> ascii_punctuation(char32_t code_point) {
    return find_replacement(kPunctuation, code_point);
}

std::optional<std::string> fold_to_cp437(char32_t code_point) {
    if (const auto letter = find_replacement(kLetters, code_point)) {
        return std::string(*letter);
    }
    if (auto form = without_accents(code_point)) {
        return form;
    }
    const utf8proc_category_t category =
        utf8proc_category(static_cast<utf8proc_int32_t>(code_point));
    // An accent left over after composition has no letter of its own to go
    // with, and an invisible character has nothing to show: both go.
    if (category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_ME ||
        category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_CF) {
        return std::string();
    }
    return compatibility_form(code_point);
}

}  // namespace text
