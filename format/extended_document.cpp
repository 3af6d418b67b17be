#include "format/extended_document.h"

#include <algorithm>

namespace format {

namespace {

constexpr std::size_t kIndexAlignment = 4;

void put_u32(std::uint8_t* at, std::size_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::size_t text_end(const std::vector<std::string>& lines) {
    std::size_t end = kExtendedHeaderBytes;
    for (const std::string& line : lines) {
        end += line.size() + 1;
    }
    return end;
}

std::size_t index_start(std::size_t text_end) {
    return (text_end + kIndexAlignment - 1) / kIndexAlignment * kIndexAlignment;
}

}  // namespace

std::size_t extended_length(const std::vector<std::string>& lines) {
    return index_start(text_end(lines)) + 4 * lines.size();
}

std::vector<std::uint8_t> build_extended(const std::vector<std::string>& lines) {
    const std::size_t index = index_start(text_end(lines));
    const std::size_t length = index + 4 * lines.size();
    std::vector<std::uint8_t> document(length, 0);
    std::copy_n(kExtendedMark, kExtendedMarkBytes, document.begin());
    put_u32(&document[16], index);
    put_u32(&document[20], lines.size());
    put_u32(&document[24], length);
    std::size_t at = kExtendedHeaderBytes;
    std::uint8_t* entry = document.data() + index;
    for (const std::string& line : lines) {
        put_u32(entry, at);
        entry += 4;
        std::copy(line.begin(), line.end(), document.begin() + static_cast<std::ptrdiff_t>(at));
        at += line.size() + 1;  // the NUL is already there
    }
    return document;
}

}  // namespace format
