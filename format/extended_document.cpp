/*
 * Lays out, checks and reads a document made of a 32-byte header, lines each closed by a NUL,
 * padding to a 4-byte boundary, an index of line starts and an optional record of wrapped rows.
 * The length functions, extended_header and build_extended share one arithmetic, so a document
 * written piece by piece matches one built in memory. A complete document goes through
 * check_extended before read_extended takes its lines. An arriving one goes through repeated
 * take_arriving_lines calls, which share an ArrivingLines and an array of starts, and then
 * arrived_whole. The in-place readers check little themselves, so they need a document already
 * accepted.
 */
#include "format/extended_document.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "format/document_block.h"
#include "format/line_check.h"
#include "format/numbers.h"

namespace format {

namespace {

// extended_table reads the index in place as 32-bit numbers, so the index must start on a 4-byte
// boundary. The record after it is then aligned too, since it follows whole 4-byte entries.
constexpr std::size_t kIndexAlignment = 4;
// The size in memory is also the stride in the file, so a change to RowContinuation changes the
// format and the byte positions written and checked below.
constexpr std::size_t kContinuationBytes = sizeof(RowContinuation);

#if !defined(__EMSCRIPTEN__)
// Why the record of wrapped rows after the index (from `record` to the
// document's end) is not one the viewer can follow, or nothing.
std::optional<std::string> check_continuations(std::span<const std::uint8_t> document,
                                               std::size_t record, std::size_t count) {
    // The caller has already found that the index fits, so `record` is at most the document's size
    // and this cannot wrap. It has also checked the lines, whose starts are followed below.
    const std::size_t rest = document.size() - record;
    if (rest == 0) {
        return std::nullopt;
    }
    const std::size_t recorded = rest >= 4 ? read_u32(document.data() + record) : 0;
    // The test for fewer than 4 bytes comes first, so that `rest - 4` cannot wrap. With 8-byte
    // entries, 20 bytes must carry a count of 2, and 21 bytes are refused whatever they claim.
    if (rest < 4 || (rest - 4) % kContinuationBytes != 0 ||
        recorded != (rest - 4) / kContinuationBytes) {
        return "its " + with_thousands(rest) +
               " bytes after the line index are no record of wrapped rows";
    }
    const std::uint8_t* text = document.data() + kExtendedHeaderBytes;
    const std::uint8_t* entries = document.data() + extended_index_offset(document.data());
    std::size_t previous = 0;
    for (std::size_t i = 0; i < recorded; ++i) {
        const std::uint8_t* entry = document.data() + record + 4 + kContinuationBytes * i;
        const std::size_t row = read_u32(entry);
        const std::string place = "wrapped row " + with_thousands(i + 1) + " of the record";
        // Row 0 has no row before it to continue. Rows must strictly rise, so 2, 5, 5 fails at the
        // third entry, and a row below `count` keeps the index read that follows inside the index.
        if (row == 0 || row >= count || (i > 0 && row <= previous)) {
            return place + " is row " + with_thousands(row) +
                   ", not a later row among the document's " + with_thousands(count);
        }
        previous = row;
        const std::uint8_t* line = text + extended_line_offset(entries, row);
        std::size_t spaces = 0;
        // A line's closing NUL is not a space, so an indent longer than the line stops there
        // instead of running on into the next line.
        while (spaces < entry[4] && line[spaces] == ' ') {
            ++spaces;
        }
        if (spaces != entry[4] || entry[5] > 1 || entry[6] != 0 || entry[7] != 0) {
            return place + " (row " + with_thousands(row) +
                   ") does not begin with the spaces it leaves out, or its joint is unknown";
        }
    }
    return std::nullopt;
}
#endif

// Writes the low byte first, whatever the machine: 0x1234 becomes 34 12 00 00. Bits above the 32nd
// are dropped, so the value has to fit in 32 bits.
void put_u32(std::uint8_t* at, std::size_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Counted from the document's start, header included, with one byte more per line for its NUL:
// "ab" and "" end at 32 + 3 + 1 = 36.
std::size_t text_end(const std::vector<std::string>& lines) {
    std::size_t end = kExtendedHeaderBytes;
    for (const std::string& line : lines) {
        end += line.size() + 1;
    }
    return end;
}

// Rounds up to the alignment: 37 becomes 40, while 36 stays 36.
std::size_t index_start(std::size_t text_end) {
    return (text_end + kIndexAlignment - 1) / kIndexAlignment * kIndexAlignment;
}

}  // namespace

// Without continuations even the record's 4-byte count is left out. The lines "ab" and "" put the
// index at 36 and the end at 44; one 8-byte continuation would make that 56.
std::size_t extended_length(const std::vector<std::string>& lines, std::size_t continuations) {
    const std::size_t index_end = index_start(text_end(lines)) + 4 * lines.size();
    return continuations == 0 ? index_end : index_end + 4 + kContinuationBytes * continuations;
}

// `text_bytes` includes each line's NUL, as the header's own text field does.
std::size_t extended_index_start(std::size_t text_bytes) {
    return index_start(kExtendedHeaderBytes + text_bytes);
}

// For a caller that has only the totals. It must give the same result as the overload that takes
// the lines, or a header made from it would claim a wrong length.
std::size_t extended_length(std::size_t line_count, std::size_t text_bytes,
                            std::size_t continuations) {
    const std::size_t index_end = extended_index_start(text_bytes) + 4 * line_count;
    return continuations == 0 ? index_end : index_end + 4 + kContinuationBytes * continuations;
}

// Gives the same header as build_extended for the same totals, so it can be sent ahead of the
// text. What follows must be exactly that text, the padding, the index and the record.
std::array<std::uint8_t, kExtendedHeaderBytes> extended_header(std::size_t line_count,
                                                               std::size_t text_bytes,
                                                               std::size_t continuations) {
    std::array<std::uint8_t, kExtendedHeaderBytes> bytes{};
    std::copy_n(kExtendedMark, kExtendedMarkBytes, bytes.begin());
    put_u32(&bytes[16], extended_index_start(text_bytes));
    put_u32(&bytes[20], line_count);
    put_u32(&bytes[24], extended_length(line_count, text_bytes, continuations));
    put_u32(&bytes[28], text_bytes);
    return bytes;
}

// No continuations give no bytes at all, not a count of zero, in step with extended_length. The
// rows are written in the order given, so they must already rise for check_continuations to accept
// them.
std::vector<std::uint8_t> extended_record(std::span<const RowContinuation> continuations) {
    if (continuations.empty()) {
        return {};
    }
    std::vector<std::uint8_t> record(4 + kContinuationBytes * continuations.size(), 0);
    put_u32(record.data(), continuations.size());
    std::uint8_t* entry = record.data() + 4;
    for (const RowContinuation& continuation : continuations) {
        put_u32(entry, continuation.row);
        entry[4] = continuation.indent;
        entry[5] = continuation.at_space;
        entry += kContinuationBytes;  // the spare bytes are already zero
    }
    return record;
}

// Lines are copied as they are, without a check. A control character in one would make
// take_arriving_lines refuse the result.
std::vector<std::uint8_t> build_extended(const std::vector<std::string>& lines,
                                         std::span<const RowContinuation> continuations) {
    const std::size_t index = index_start(text_end(lines));
    const std::size_t length = extended_length(lines, continuations.size());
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
        // Starts count from the text's first byte, not the document's: "ab" then "c" are stored as
        // 0 and 3.
        put_u32(entry, at);
        entry += 4;
        std::copy(line.begin(), line.end(), text + at);
        at += line.size() + 1;  // the NUL is already there
    }
    const std::vector<std::uint8_t> record = extended_record(continuations);
    // After the loop `entry` stands just past the last index entry, which is where the record
    // belongs.
    std::copy(record.begin(), record.end(), entry);
    return document;
}

// The span points into `document`, which must outlive it.
std::span<const RowContinuation> extended_continuations(const std::uint8_t* document) {
    const std::size_t record = std::size_t{extended_index_offset(document)} +
                               4 * std::size_t{extended_line_count(document)};
    const std::size_t bytes = extended_document_bytes(document);
    // A document that ends with its index has no room for a count, which means no wrapped rows.
    if (bytes < record + 4) {
        return {};
    }
    // Read in place: the record starts on a 4-byte boundary, and its
    // entries are laid out as RowContinuation is. A count past the
    // document's end is taken as far as the document goes.
    static_assert(std::endian::native == std::endian::little);
    const std::size_t count = std::min<std::size_t>(read_u32(document + record),
                                                    (bytes - record - 4) / kContinuationBytes);
    return {reinterpret_cast<const RowContinuation*>(document + record + 4), count};
}

std::vector<std::uint8_t> fetched_block(const FetchedDocument& document, std::size_t block_size) {
    // A block built from no lines has a line count of zero, which fetched_document requires before
    // it looks for the record.
    std::vector<std::uint8_t> block = build_block({}, block_size);
    std::uint8_t* record = block.data() + kFetchedRecordOffset;
    std::copy_n(kExtendedMark, kExtendedMarkBytes, record);
    put_u32(record + kExtendedMarkBytes, document.bytes);
    std::copy(document.digest.begin(), document.digest.end(), record + kExtendedMarkBytes + 4);
    return block;
}

std::optional<FetchedDocument> fetched_document(const std::uint8_t* block) {
    const std::uint8_t* record = block + kFetchedRecordOffset;
    // Both tests are needed: a block with lines may hold other bytes at this offset, and a block
    // without lines may simply be empty.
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

// Only the first 8 digest bytes go into the name, as 16 hex digits with the high half first, so
// 0x3A gives "3a". Documents whose digests agree in those bytes get the same name.
std::string fetched_document_name(const FetchedDocument& document) {
    constexpr char kHex[] = "0123456789abcdef";
    std::string name = "document.";
    for (std::size_t i = 0; i < 8; ++i) {
        name += kHex[document.digest[i] >> 4];
        name += kHex[document.digest[i] & 0x0F];
    }
    return name + ".dox";
}

// The order matters: the size is tested before header fields are read, the index's place before
// its entries, and the lines before the wrapped rows that point into them.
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
    // Testing `index > bytes` first keeps the subtraction from wrapping, and dividing avoids an
    // overflow in 4 * count. With 44 bytes and the index at 36, at most 2 lines fit.
    if (index < kExtendedHeaderBytes || index % kIndexAlignment != 0 || index > bytes ||
        count > (bytes - index) / 4) {
        return "its header claims " + with_thousands(count) + (count == 1 ? " line" : " lines") +
               " with their index at byte " + with_thousands(index) +
               ", which does not fit in its " + with_thousands(bytes) + " bytes";
    }
    const std::size_t text = extended_text_bytes(document.data());
    // Alignment never needs more than 3 bytes of padding. With the index at 40 there are 8 bytes
    // between header and index, so 5 to 8 bytes of text pass and 4 do not.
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
    // Where the next line has to start. A line at 0 of length 2 moves it to 3, so neither gaps nor
    // overlaps between lines get through.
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
    // Catches text left over after the last line; a document without lines must therefore claim no
    // text.
    if (expected != text) {
        return "its header claims " + with_thousands(text) +
               " bytes of text, but its lines end at byte " + with_thousands(expected);
    }
#if defined(__EMSCRIPTEN__)
    // The page searches row by row and never reads a record of wrapped
    // rows, so what follows the index is no concern of its.
    return std::nullopt;
#else
    return check_continuations(document, index + 4 * count, count);
#endif
}

bool take_arriving_lines(std::span<const std::uint8_t> arrived, std::size_t size,
                         ArrivingLines& lines, std::uint32_t* starts) {
    // Too few bytes for a header is not a fault yet: true means nothing wrong so far, not that the
    // document is complete. After false, `lines` may be half updated and must not be carried on
    // with.
    if (arrived.size() < kExtendedHeaderBytes) {
        return true;
    }
    const std::uint8_t* document = arrived.data();
    const std::size_t index = extended_index_offset(document);
    const std::size_t count = extended_line_count(document);
    const std::size_t text = extended_text_bytes(document);
    // `size` is the whole document's expected size, not what has arrived. These tests run before
    // anything is stored, so `starts` needs room for at most kMaxDocumentLines entries.
    if (!has_extended_mark(document) || extended_document_bytes(document) != size ||
        index < kExtendedHeaderBytes || index % kIndexAlignment != 0 || index > size ||
        count > (size - index) / 4 || count > kMaxDocumentLines ||
        text > index - kExtendedHeaderBytes || index - kExtendedHeaderBytes - text > 3) {
        return false;
    }
    const std::uint8_t* first = document + kExtendedHeaderBytes;
    // The text come so far, and whether all of it has.
    const std::size_t come = std::min(arrived.size() - kExtendedHeaderBytes, text);
    // Resumes after the last whole line. Each call must pass at least as many bytes as the one
    // before, or `come - at` would wrap.
    std::size_t at = lines.text_end;
    for (; lines.count < count; ++lines.count) {
        // One byte beyond the longest line, so that the NUL closing a line of full length is still
        // seen.
        const std::size_t reach = std::min(come - at, kMaxLineCharacters + 1);
        std::size_t length = 0;
        while (length < reach && first[at + length] != 0) {
            // The bytes are unsigned, so values from 128 up pass; only 1 to 31 and 127 are
            // refused, as 0 ends the line.
            if (first[at + length] < 32 || first[at + length] == 127) {
                return false;
            }
            ++length;
        }
        if (length == reach) {
            // No NUL yet: a line too long, the text's end without one, or
            // the rest of the line still to come.
            if (length > kMaxLineCharacters || come == text) {
                return false;
            }
            // The unfinished line is scanned again from its start next time. For "ab" and "cd"
            // with 4 bytes of text come, the first call stores start 0 and stops at 3; with all 6
            // come, the next stores 3 and ends at 6.
            break;
        }
        starts[lines.count] = static_cast<std::uint32_t>(at);
        at += length + 1;
    }
    lines.text_end = at;
    // Every line taken, the text must end with the last one's NUL.
    return lines.count < count || at == text;
}

// The last step once all bytes are there: the starts found while scanning must equal the
// document's own index. The header must already have passed take_arriving_lines, since its offsets
// are followed here unchecked. The wrapped-row record is not examined.
bool arrived_whole(std::span<const std::uint8_t> document, const ArrivingLines& lines,
                   const std::uint32_t* starts) {
    static_assert(std::endian::native == std::endian::little);
    if (document.size() < kExtendedHeaderBytes) {
        return false;
    }
    const std::size_t count = extended_line_count(document.data());
    // With no lines the comparison is skipped, so `starts` may then be null.
    return lines.count == count && lines.text_end == extended_text_bytes(document.data()) &&
           (count == 0 || std::memcmp(document.data() + extended_index_offset(document.data()),
                                      starts, 4 * count) == 0);
}

DocumentLines read_extended(std::span<const std::uint8_t> segment) {
    std::span<const std::uint8_t> document = segment;
    // A segment may be longer than its document, so the rest is cut off. If the header claims more
    // than the segment holds, nothing is cut and check_extended reports the mismatch.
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

// The table points into `document` and copies no text, so the document must stay in place while
// the table is used, and must itself start on a 4-byte boundary for the index to be aligned.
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
