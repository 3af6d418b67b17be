#include "text/plain_forms.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "format/code_page.h"
#include "format/cp437.h"

namespace text {

namespace {

struct Replacement {
    char32_t code_point;
    std::string_view text;
};

// Typographic characters that code page 437 or another lacks (or holds
// only as a control code, like the bullet at 7) and the ASCII people would
// type. Being punctuation, they do not count in the choice of a code page:
// a Russian text's guillemets must not take it from 866 to 855.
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
    {0x00AB, "\""},  {0x00BB, "\""},                  // guillemets
    {0x2026, "..."},                                  // ellipsis
    {0x2022, "*"},                                    // bullet
    {0x2007, " "},   {0x2009, " "},  {0x200A, " "},   // figure, thin, hair space
    {0x202F, " "},                                    // narrow no-break space
};

// Letters and signs that Unicode does not decompose into a base character
// and an accent, and what a reader of a code page without them would write
// (in UTF-8: a stand-in is taken only when the code page holds all of it).
constexpr Replacement kLetters[] = {
    {0x0141, "L"},      {0x0142, "l"},       // L and l with stroke
    {0x00D8, "O"},      {0x00F8, "o"},       // O and o with stroke
    {0x0110, "D"},      {0x0111, "d"},       // D and d with stroke
    {0x0152, "OE"},     {0x0153, "oe"},      // ligatures OE and oe
    {0x00DE, "Th"},     {0x00FE, "th"},      // thorn
    {0x0131, "i"},                           // dotless i
    {0x0490, "\u0413"}, {0x0491, "\u0433"},  // Ukrainian ghe with upturn: ghe
    {0x02BC, "'"},      {0x2236, ":"},       // modifier letter apostrophe, ratio
    {0x00D0, "D"},      {0x00F0, "d"},       // eth
    {0x00C6, "AE"},     {0x00E6, "ae"},      // ligatures AE and ae
    {0x0126, "H"},      {0x0127, "h"},       // H and h with stroke
    {0x014A, "N"},      {0x014B, "n"},       // eng
    {0x0259, "e"},      {0x01DD, "e"},       // schwa, turned e
    {0x0254, "o"},      {0x02BB, "'"},       // open o, turned comma
    {0x00A9, "(c)"},    {0x00AE, "(R)"},     // copyright and registered signs
    {0x00D7, "x"},                           // multiplication sign
    {0x2192, "->"},     {0x2190, "<-"},      // arrows
    {0x2264, "<="},     {0x2265, ">="},      // less- and greater-than or equal
    {0x226A, "<<"},     {0x226B, ">>"},      // much less and much greater
    {0x2261, "="},      {0x22EE, ":"},       // identical to, vertical ellipsis
    {0x25CF, "*"},      {0x2043, "-"},       // black circle, hyphen bullet
    {0x2020, "+"},                           // dagger
    {0x00DF, "ss"},                          // sharp s
    {0x013F, "L"},      {0x0140, "l"},       // L and l with middle dot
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

// A character written whole in code page `page`: its byte, or its listed
// stand-in when the code page holds every character of that.
std::optional<std::string> written_in(int page, char32_t code_point) {
    if (const auto byte = printable_in(page, code_point)) {
        return std::string(1, *byte);
    }
    const auto letter = find_replacement(kLetters, code_point);
    if (!letter) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(letter->data());
    std::string form;
    for (std::size_t at = 0; at < letter->size();) {
        const format::Utf8Character part = format::decode_utf8(bytes, letter->size(), at);
        const auto byte = printable_in(page, static_cast<char32_t>(part.code_point));
        if (!byte) {
            return std::nullopt;
        }
        form.push_back(*byte);
        at += part.length;
    }
    return form;
}

// The longest start of a canonical decomposition (base letter and accents)
// that composes into one character the code page shows: accents are
// dropped from the end until what is left exists.
std::optional<std::string> without_accents(int page, char32_t code_point) {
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
            if (auto form = written_in(page, static_cast<char32_t>(start[0]))) {
                return form;
            }
        }
    }
    return std::nullopt;
}

// The compatibility form with its accents stripped, when every character
// of it exists in the code page.
std::optional<std::string> compatibility_form(int page, char32_t code_point) {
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
        const auto part =
            written_in(page, static_cast<char32_t>(parts[static_cast<std::size_t>(at)]));
        if (!part) {
            return std::nullopt;
        }
        form += *part;
    }
    return form;
}

}  // namespace

std::optional<char> printable_in(int page, char32_t code_point) {
    const auto byte = format::printable_in_code_page(page, code_point);
    if (!byte) {
        return std::nullopt;
    }
    return static_cast<char>(*byte);
}

std::optional<char> printable_cp437(char32_t code_point) {
    return printable_in(format::kDefaultCodePage, code_point);
}

std::optional<std::string_view> ascii_punctuation(char32_t code_point) {
    return find_replacement(kPunctuation, code_point);
}

std::optional<std::string> fold_to_code_page(int page, char32_t code_point) {
    if (const auto letter = find_replacement(kLetters, code_point)) {
        return written_in(page, code_point);
    }
    if (auto form = without_accents(page, code_point)) {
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
    return compatibility_form(page, code_point);
}

std::optional<std::string> fold_to_cp437(char32_t code_point) {
    return fold_to_code_page(format::kDefaultCodePage, code_point);
}

}  // namespace text
