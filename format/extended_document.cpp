#include "format/extended_document.h"

#include <algorithm>
#include <bit>

#include "format/document_block.h"
#include "format/line_check.h"
#include "format/numbers.h"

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

std::size_t extended_index_start(std::size_t text_bytes) {
    return index_start(kExtendedHeaderBytes + text_bytes);
}

std::size_t extended_length(std::size_t line_count, std::size_t text_bytes) {
    return extended_index_start(text_bytes) + 4 * line_count;
}

std::array<std::uint8_t, kExtendedHeaderBytes> extended_header(std::size_t line_count,
                                                               std::size_t text_bytes) {
    std::array<std::uint8_t, kExtendedHeaderBytes> bytes{};
    std::copy_n(kExtendedMark, kExtendedMarkBytes, bytes.begin());
    put_u32(&bytes[16], extended_index_start(text_bytes));
    put_u32(&bytes[20], line_count);
    put_u32(&bytes[24], extended_length(line_count, text_bytes));
    put_u32(&bytes[28], text_bytes);
    return bytes;
}

std::vector<std::uint8_t> build_extended(const std::vector<std::string>& lines) {
    const std::size_t index = index_start(text_end(lines));
    const std::size_t length = index + 4 * lines.size();
    std::vector<std::uint8_t> document(length, 0);
    std::copy_n(kExtendedMark, kExtendedMarkBytes, document.begin());
    put_u32(&document[16], index);
    put_u32(&document[20], lines.size());
    put_u32(&document[24], length);
    put_u32(&document[28], text_end(lines) - kExtendedHeaderBytes);
    std::size_t at = 0;
    std::uint8_t* entry = document.data() + index;
    std::uint8_t* text = document.data() + kExtendedHeaderBytes;
    for (const std::string& line : lines) {
        put_u32(entry, at);
        entry += 4;
        std::copy(line.begin(), line.end(), text + at);
        at += line.size() + 1;  // the NUL is already there
    }
    return document;
}

std::vector<std::uint8_t> fetched_block(const FetchedDocument& document, std::size_t block_size) {
    std::vector<std::uint8_t> block = build_block({}, block_size);
    std::uint8_t* record = block.data() + kFetchedRecordOffset;
    std::copy_n(kExtendedMark, kExtendedMarkBytes, record);
    put_u32(record + kExtendedMarkBytes, document.bytes);
    std::copy(document.digest.begin(), document.digest.end(), record + kExtendedMarkBytes + 4);
    return block;
}

std::optional<FetchedDocument> fetched_document(const std::uint8_t* block) {
    const std::uint8_t* record = block + kFetchedRecordOffset;
    if (line_count(block) != 0 || !has_extended_mark(record)) {
        return std::nullopt;
    }
    FetchedDocument document;
    document.bytes = read_u32(record + kExtendedMarkBytes);
    std::copy_n(record + kExtendedMarkBytes + 4, kFetchedDigestBytes, document.digest.begin());
    return document;
}

std::optional<std::uint32_t> fetched_document_bytes(const std::uint8_t* block) {
    const auto document = fetched_document(block);
    return document ? std::optional<std::uint32_t>(document->bytes) : std::nullopt;
}

std::string fetched_document_name(const FetchedDocument& document) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string name = "document.";
    for (std::size_t i = 0; i < 8; ++i) {
        name += kHex[document.digest[i] >> 4];
        name += kHex[document.digest[i] & 0x0F];
    }
    return name + ".dox";
}

std::optional<std::string> check_extended(std::span<const std::uint8_t> document) {
    if (document.size() < kExtendedHeaderBytes || !has_extended_mark(document.data())) {
        return "it does not start with its 32-byte header";
    }
    const std::size_t bytes = extended_document_bytes(document.data());
    const std::size_t index = extended_index_offset(document.data());
    const std::size_t count = extended_line_count(document.data());
    if (bytes != document.size()) {
        return "its header claims " + with_thousands(bytes) + " bytes, but it has " +
               with_thousands(document.size());
    }
    if (index < kExtendedHeaderBytes || index % kIndexAlignment != 0 || index > bytes ||
        count > (bytes - index) / 4) {
        return "its header claims " + with_thousands(count) + (count == 1 ? " line" : " lines") +
               " with their index at byte " + with_thousands(index) +
               ", which does not fit in its " + with_thousands(bytes) + " bytes";
    }
    const std::size_t text = extended_text_bytes(document.data());
    if (text > index - kExtendedHeaderBytes || index - kExtendedHeaderBytes - text > 3) {
        return "its header claims " + with_thousands(text) +
               " bytes of text before an index at byte " + with_thousands(index);
    }
    if (count > kMaxDocumentLines) {
        return "its header claims " + with_thousands(count) + " lines; a document holds at most " +
               with_thousands(kMaxDocumentLines);
    }
    // The lines are checked where the viewer reads them: from the text's
    // first byte, within the text bytes, each where the one before ends.
    const std::uint8_t* entries = document.data() + index;
    std::size_t expected = 0;
    auto fault = check_lines(
        document.subspan(kExtendedHeaderBytes), 0, text, count,
        [&](std::size_t line) { return std::size_t{extended_line_offset(entries, line)}; },
        [&](std::size_t line, std::size_t start, std::size_t length) -> std::optional<std::string> {
            if (start != expected) {
                return "line " + with_thousands(line + 1) + " starts at byte " +
                       with_thousands(start) + ", not at byte " + with_thousands(expected) +
                       (line == 0 ? ", the text's first" : ", right after the line before it");
            }
            expected = start + length + 1;
            return std::nullopt;
        });
    if (fault) {
        return fault;
    }
    if (expected != text) {
        return "its header claims " + with_thousands(text) +
               " bytes of text, but its lines end at byte " + with_thousands(expected);
    }
    return std::nullopt;
}

DocumentLines read_extended(std::span<const std::uint8_t> segment) {
    std::span<const std::uint8_t> document = segment;
    if (segment.size() >= kExtendedHeaderBytes && has_extended_mark(segment.data()) &&
        extended_document_bytes(segment.data()) <= segment.size()) {
        document = segment.first(extended_document_bytes(segment.data()));
    }
    if (auto fault = check_extended(document)) {
        DocumentLines refused;
        refused.error = std::move(fault);
        return refused;
    }
    const std::uint8_t* entries = document.data() + extended_index_offset(document.data());
    return read_checked_lines(
        document.subspan(kExtendedHeaderBytes), 0, extended_text_bytes(document.data()),
        extended_line_count(document.data()),
        [&](std::size_t line) { return std::size_t{extended_line_offset(entries, line)}; });
}

LineTable extended_table(const std::uint8_t* document) {
    // The line index is read in place as 32-bit numbers: the document is
    // little-endian, and so is every machine doxview is built for.
    static_assert(std::endian::native == std::endian::little);
    LineTable table;
    table.text = reinterpret_cast<const char*>(document + kExtendedHeaderBytes);
    table.text_size = extended_text_bytes(document);
    table.starts =
        reinterpret_cast<const std::uint32_t*>(document + extended_index_offset(document));
    table.count = std::min<std::size_t>(extended_line_count(document), kMaxDocumentLines);
    return table;
}

}  // namespace format
