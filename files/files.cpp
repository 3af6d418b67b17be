// What the POSIX and the browser file doors share.

#include "files/files.h"

#include <cstdio>

namespace files {

namespace {

// The length of the UTF-8 character at the start of `bytes` and its code
// point; 0 when it is not well-formed (a stray, overlong or cut-short
// sequence, a surrogate).
std::size_t utf8_character(std::string_view bytes, char32_t& code) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || bytes.size() < length) {
        return 0;
    }
    code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Characters a message must not carry as they are: C0 controls, DELETE and
// C1 controls, which a terminal takes as the start of a sequence; the
// marks that turn the direction of what follows (LRM, RLM, ALM, the
// embeddings, overrides and isolates); and the line and paragraph
// separators.
bool unshowable(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x061C || code == 0x200E ||
           code == 0x200F || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

bool plain(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_character(text.substr(at), code);
        if (length == 0 || unshowable(code)) {
            return false;
        }
        at += length;
    }
    return true;
}

// The characters of `path` as a shell's $'...' takes them; `quotes` says
// whether a quote and a backslash are escaped too.
std::string escaped(std::string_view path, bool quotes) {
    std::string out;
    char escape[16];
    for (std::size_t at = 0; at < path.size();) {
        char32_t code = 0;
        const std::size_t length = utf8_character(path.substr(at), code);
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(path[at]));
            out += escape;
            ++at;
            continue;
        }
        if (quotes && (code == '\'' || code == '\\')) {
            out += '\\';
            out += static_cast<char>(code);
        } else if (code < 0x80 && unshowable(code)) {
            std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(code));
            out += escape;
        } else if (unshowable(code)) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
            out += escape;
        } else {
            out += path.substr(at, length);
        }
        at += length;
    }
    return out;
}

}  // namespace

std::string shown_path(std::string_view path) {
    return plain(path) ? std::string(path) : "$'" + escaped(path, true) + "'";
}

std::string without_controls(std::string_view message) {
    return plain(message) ? std::string(message) : escaped(message, false);
}

// Takes the last part of a path, and caps a file read by asking read_file for slightly more than
// allowed.
std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> read_limited(const std::string& path, std::size_t limit,
                                        std::string_view too_big, std::string& error,
                                        FirstBlockCheck first_block) {
    if (const auto size = regular_file_size(path); size && *size > limit) {
        error = shown_path(path) + ": " + std::string(too_big);
        return std::nullopt;
    }
    std::optional<std::string> bytes = read_file(path, error, limit + 1, first_block);
    if (!bytes) {
        return std::nullopt;
    }
    if (bytes->size() > limit) {
        error = shown_path(path) + ": " + std::string(too_big);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace files
