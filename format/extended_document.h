#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/row_continuation.h"

#include "format/line_check.h"

namespace format {

// The largest document a reader carries: its source text as read, and the
// packed document (header, text and line index) alike. Every tool that
// reads a text or a reader, and the browser page that fetches one, stops
// there, so that a device or a runaway file cannot take all memory; 32-bit
// offsets reach eight times as far.
constexpr std::size_t kMaxDocumentBytes = std::size_t{512} << 20;
// A reader is the program with its document: the program itself takes a few
// MiB, far below this allowance beside the largest document.
constexpr std::size_t kMaxReaderBytes = kMaxDocumentBytes + (std::size_t{64} << 20);
// The most lines a document holds: well past the ten million of the
// longest texts, and few enough that a text of nothing but line ends
// cannot make the packer hold hundreds of millions of lines.
constexpr std::size_t kMaxDocumentLines = std::size_t{1} << 24;

// The extended document: a document too long for the stock document block,
// in a section of its own (kExtendedSection) that a loadable segment of the
// program covers, so the loader maps it with the rest of the image. Little
// endian, offsets from the header's first byte:
//   offset 0   16 bytes  the mark kExtendedMark
//   offset 16  u32       index offset (a multiple of 4, past the text)
//   offset 20  u32       line count N; 0 in the program as linked, which
//                        means the stock document block holds the document
//   offset 24  u32       document bytes: the header, text and line index
//   offset 28  u32       text bytes: the lines with their NULs
//   offset 32            the text: the N lines, each its code page bytes
//                        and a NUL, then up to 3 zero bytes to the index
//   index offset         N u32 entries, entry i the offset of line i from
//                        the text's first byte (offset 32)
//   index offset + 4N    only when the lines were wrapped and the wraps
//                        kept: u32 count C, then C entries of 8 bytes, the
//                        rows that go on with a wrapped line in order of
//                        rows (format/row_continuation.h); the document
//                        bytes end there, or right after the index
// The text and the index are a line table as the viewer reads one.
constexpr char kExtendedSection[] = ".doxview_extended";
constexpr char kExtendedMark[] = "doxview:extended";
constexpr std::size_t kExtendedMarkBytes = 16;
constexpr std::size_t kExtendedHeaderBytes = 32;

// The header as the program carries it, and as the linked program holds it
// before any document is packed.
struct alignas(16) ExtendedHeader {
    char mark[kExtendedMarkBytes];
    std::uint32_t index_offset;
    std::uint32_t line_count;
    std::uint32_t document_bytes;
    std::uint32_t text_bytes;
};
static_assert(sizeof(ExtendedHeader) == kExtendedHeaderBytes);

// The little-endian u32 at `bytes`.
inline std::uint32_t read_u32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Whether `bytes` (at least kExtendedHeaderBytes) start with the mark.
inline bool has_extended_mark(const std::uint8_t* bytes) {
    return std::memcmp(bytes, kExtendedMark, kExtendedMarkBytes) == 0;
}

inline std::uint32_t extended_index_offset(const std::uint8_t* document) {
    return read_u32(document + 16);
}

inline std::uint32_t extended_line_count(const std::uint8_t* document) {
    return read_u32(document + 20);
}

inline std::uint32_t extended_document_bytes(const std::uint8_t* document) {
    return read_u32(document + 24);
}

inline std::uint32_t extended_text_bytes(const std::uint8_t* document) {
    return read_u32(document + 28);
}

// The offset of the first byte of `line` from the text's, read from the
// index at `index`. Nothing is checked; the entry must be there to read.
inline std::uint32_t extended_line_offset(const std::uint8_t* index, std::size_t line) {
    return read_u32(index + 4 * line);
}

// Lays out an extended document of `lines` (the reader's code page, taken as
// they are), with the record of its wrapped rows when there are any.
std::vector<std::uint8_t> build_extended(const std::vector<std::string>& lines,
                                         std::span<const RowContinuation> continuations = {});

// Bytes an extended document of `lines` takes, with `continuations` rows
// recorded as wrapped.
std::size_t extended_length(const std::vector<std::string>& lines, std::size_t continuations = 0);

// The record of wrapped rows of the extended document at `document`, in
// place: none when it has no record. Only its length is held to the
// document bytes; check_extended checks the rest.
std::span<const RowContinuation> extended_continuations(const std::uint8_t* document);

// The same for a document given by its counts, for a writer that hands the
// lines on as they come: `text_bytes` are those of the lines with their
// NULs, `continuations` the rows recorded as wrapped. The header comes
// first; then the text, zero bytes up to extended_index_start, the index and
// the record of wrapped rows (extended_record) when there are any.
std::size_t extended_index_start(std::size_t text_bytes);
std::size_t extended_length(std::size_t line_count, std::size_t text_bytes,
                            std::size_t continuations = 0);
std::array<std::uint8_t, kExtendedHeaderBytes> extended_header(std::size_t line_count,
                                                               std::size_t text_bytes,
                                                               std::size_t continuations = 0);
// The record of wrapped rows as it follows the index: nothing for none.
std::vector<std::uint8_t> extended_record(std::span<const RowContinuation> continuations);

// The browser page has no program headers to grow: its long document is the
// extended document as a file of its own beside the program, which the page
// fetches. Block 1 of its document area then holds an empty document block
// and, in the zero bytes after its header, a record that says so: the mark
// at kFetchedRecordOffset, then the u32 document bytes of the file, then
// the SHA-256 of its bytes. The file is named after its contents like every
// other file of the page, document.HASH.dox with the first 16 hex digits of
// that SHA-256, so that a cache never gives an older page's document under
// the name, and the page checks the whole digest once it has come.
constexpr std::size_t kFetchedRecordOffset = 16;
constexpr std::size_t kFetchedDigestBytes = 32;

struct FetchedDocument {
    std::uint32_t bytes = 0;
    std::array<std::uint8_t, kFetchedDigestBytes> digest{};
};

// An empty document block of `block_size` bytes carrying the record of a
// fetched extended document.
std::vector<std::uint8_t> fetched_block(const FetchedDocument& document, std::size_t block_size);

// The record in `block`, or nothing when the block holds lines or no
// record.
std::optional<FetchedDocument> fetched_document(const std::uint8_t* block);

// The document bytes the record in `block` gives, or nothing when the block
// holds lines or no record.
std::optional<std::uint32_t> fetched_document_bytes(const std::uint8_t* block);

// The name of the file the page fetches: "document.HASH.dox".
std::string fetched_document_name(const FetchedDocument& document);

// Why `document` is not an extended document whose every line the viewer can
// read safely: the mark, the document bytes equal to the size of
// `document`, the index inside them and aligned, at most kMaxDocumentLines lines,
// and the lines one after another as the viewer takes them (it finds a
// line's end where the next begins): line 1 at the text's first byte, each
// further line one byte after the NUL of the line before, the text ending
// with the last line's NUL, and every line held to the limits of
// format/line_check.h; after the index nothing, or a record of wrapped rows
// that fills the rest: rows in increasing order, each after the first and
// within the lines, each beginning with the spaces it says are not the
// line's, joints marked 0 or 1, the spare bytes zero. Nothing when it is one.
std::optional<std::string> check_extended(std::span<const std::uint8_t> document);

// The lines of an extended document taken as its bytes come, in order from
// its first byte: how many have been taken, and where the text after the
// last of them goes on (from the text's first byte).
struct ArrivingLines {
    std::size_t count = 0;
    std::size_t text_end = 0;
};

// Takes the lines that have come whole in `arrived`, the first bytes of an
// extended document of `size` bytes, after those `lines` holds already, so
// that a reader can show them before the rest comes: the header must be one
// check_extended could take for `size` bytes, and each line is held to the
// limits of format/line_check.h and starts right after the line before it
// (as check_extended has them), its start written to `starts` (room for the
// header's line count, once `arrived` holds the header). A line that has
// not come to its NUL yet waits for more. False when the bytes come so far
// cannot be the start of such a document: then nothing more is taken. The
// index and what follows it are left to check_extended, once all has come.
bool take_arriving_lines(std::span<const std::uint8_t> arrived, std::size_t size,
                         ArrivingLines& lines, std::uint32_t* starts);

// Whether an extended document whose bytes have all come, its lines taken
// with take_arriving_lines (the last time over all of `document`), is one
// check_extended takes for the viewer: every line its header counts taken,
// the text ending with the last one's NUL, and its own line index saying
// that each line starts where it was found. (The record of wrapped rows
// after the index is not looked at: the page never reads it.)
bool arrived_whole(std::span<const std::uint8_t> document, const ArrivingLines& lines,
                   const std::uint32_t* starts);

// The lines of an extended document at the start of `segment` (which may
// hold padding after it: the document is what its header counts), once
// check_extended has taken it.
DocumentLines read_extended(std::span<const std::uint8_t> segment);

// An extended document as the viewer reads it, in place: its text after the
// header, its line index as the line starts, and the line count, taken no
// further than kMaxDocumentLines. Nothing is checked.
struct LineTable {
    const char* text = nullptr;
    std::size_t text_size = 0;
    const std::uint32_t* starts = nullptr;
    std::size_t count = 0;
};
LineTable extended_table(const std::uint8_t* document);

}  // namespace format
