#include "viewer/file_name.h"

#include <cstdint>

#include "format/cp437.h"

namespace viewer {

namespace {

constexpr std::string_view kCut = "...";

// The code page 437 byte that shows `code_point`, or "?" for what must not
// reach the screen as it is: the C0 and C1 controls and DEL, which would
// act on a terminal, and what the code page lacks.
char shown_character(long code_point) {
    const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0);
    const int code = control ? -1 : format::unicode_to_cp437(static_cast<char32_t>(code_point));
    return code > 0 ? static_cast<char>(code) : '?';
}

}  // namespace

std::string name_on_screen(std::string_view name, std::size_t width) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        const format::Utf8Character character = format::decode_utf8(bytes, name.size(), at);
        // A sequence cut short by the name's end is one byte that is no
        // UTF-8, as a byte that starts no sequence is.
        if (character.length == 0 || character.code_point < 0) {
            shown += '?';
            ++at;
            continue;
        }
        shown += shown_character(character.code_point);
        at += character.length;
    }
    if (shown.size() <= width) {
        return shown;
    }
    if (width <= kCut.size()) {
        return shown.substr(shown.size() - width);
    }
    return std::string(kCut) + shown.substr(shown.size() - (width - kCut.size()));
}

}  // namespace viewer
