#include "tools/doxpack/page_brand.h"

#include <algorithm>
#include <cstdint>

#include "format/cp437.h"

namespace doxpack {

namespace {

// Code page 437's box-drawing characters, 179 to 218.
constexpr unsigned char kFirstBoxDrawing = 179;
constexpr unsigned char kLastBoxDrawing = 218;

// 255, the no-break space, is outside both tests, so page_title keeps one at the edge of a line.
bool is_box_or_space(unsigned char code) {
    return code == ' ' || (code >= kFirstBoxDrawing && code <= kLastBoxDrawing);
}

// ASCII letters and digits, and code page 437's accented letters (128-154,
// 160-165, with ƒ at 159 and ª º at 166-167) and Greek letters (224-235).
bool is_letter_or_digit(unsigned char code) {
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
           (code >= 'a' && code <= 'z') || (code >= 128 && code <= 154) ||
           (code >= 159 && code <= 167) || (code >= 224 && code <= 235);
}

// One pass over the input, so the & of an entity just written is not escaped again: "A & B"
// becomes "A &amp; B". The quote is covered because brand_page also uses the result inside an
// attribute value.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// `page` with what lies between the first `open` and the `close` after it
// replaced by `content`; false when either is missing.
bool replace_between(std::string& page, std::string_view open, std::string_view close,
                     const std::string& content) {
    const std::size_t start = page.find(open);
    if (start == std::string::npos) {
        return false;
    }
    // The search for the close starts after the whole opening text. For the lang attribute the
    // close is a quote, which the opening text itself contains, so searching from its start would
    // stop too early.
    const std::size_t from = start + open.size();
    const std::size_t end = page.find(close, from);
    if (end == std::string::npos) {
        return false;
    }
    page.replace(from, end - from, content);
    return true;
}

}  // namespace

bool gives_title(std::string_view line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return is_letter_or_digit(static_cast<unsigned char>(c)); });
}

std::string page_title(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (!gives_title(line)) {
            continue;
        }
        std::size_t first = 0;
        std::size_t last = line.size();
        while (is_box_or_space(static_cast<unsigned char>(line[first]))) {
            ++first;
        }
        while (is_box_or_space(static_cast<unsigned char>(line[last - 1]))) {
            --last;
        }
        std::string title;
        for (std::size_t at = first; at < last; ++at) {
            const auto code = static_cast<std::uint8_t>(line[at]);
            format::append_utf8(title,
                                code == 255 ? char32_t{0xA0} : format::cp437_to_unicode(code));
        }
        return title;
    }
    return "doxview";
}

bool is_page_title(std::string_view title) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
    bool visible = false;
    for (std::size_t at = 0; at < title.size();) {
        const format::Utf8Character character = format::decode_utf8(bytes, title.size(), at);
        // A control character (C0, DELETE, C1) is a parse error in HTML and
        // shows as nothing a reader can name in a tab.
        const long code = character.code_point;
        if (character.length == 0 || code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            return false;
        }
        // The embeddings, overrides and isolates turn the direction of the
        // rest of the tab's text (a name that reads as another); the line
        // and paragraph separators break it onto lines of its own.
        if ((code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) {
            return false;
        }
        visible = visible || code != ' ';
        at += character.length;
    }
    return visible;
}

bool is_language_tag(std::string_view tag) {
    // Characters in the current part. For pt-BR it reaches 2, returns to 0 at the hyphen and
    // reaches 2 again; a hyphen at 0 means an empty part.
    std::size_t part = 0;
    for (const char c : tag) {
        if (c == '-') {
            if (part == 0) {
                return false;
            }
            part = 0;
            continue;
        }
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric || ++part > 8) {
            return false;
        }
    }
    // Refuses an empty tag and one ending in a hyphen, such as "en-".
    return part > 0;
}

std::optional<std::string> brand_page(std::string_view page, std::string_view title,
                                      std::string_view lang, std::string& error) {
    // All edits go to a copy, so a page that lacks one of the places yields nothing rather than a
    // half-changed page.
    std::string out(page);
    const std::string text = escaped(title);
    if (!replace_between(out, "<title>", "</title>", text)) {
        error = "the page has no <title>";
        return std::nullopt;
    }
    if (!replace_between(out, "<html lang=\"", "\"", escaped(lang))) {
        error = "the page has no <html lang=\"...\">";
        return std::nullopt;
    }
    // The heading screen readers announce; a page without one keeps none.
    replace_between(out, "<h1 id=\"title\">", "</h1>", text);
    return out;
}

}  // namespace doxpack
