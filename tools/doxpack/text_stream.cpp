#include "tools/doxpack/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/files.h"
#include "format/document_block.h"
#include "format/extended_document.h"
#include "tools/doxpack/page_brand.h"

namespace doxpack {

namespace {

// The lines are kept while their block stays within the larger of the two
// block limits; beyond that only an extended document holds them.
constexpr std::size_t kKeptBlockBytes = std::max(kReaderLimit.bytes, kBlockLimit.bytes);

void put_u32(char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>(value >> (8 * i));
    }
}

// Converts the text once through `converter`, showing `rows` each batch of
// converted rows (the converter's text and starts) before they are dropped.
bool convert(TextSource& source, text::TextConverter& converter,
             const std::function<bool(const text::ParsedText& rows)>& rows, std::string& error) {
    bool handed = true;
    const bool read = source.read(
        [&](std::string_view piece) {
            const bool more = converter.feed(piece);
            handed = rows(converter.parsed());
            converter.drop_rows();
            return more && handed;
        },
        error);
    if (!read || !handed) {
        return false;
    }
    converter.finish();
    handed = rows(converter.parsed());
    converter.drop_rows();
    return handed;
}

// After the text of `text_bytes`: zero bytes up to the index, then the index
// of `starts`, in pieces of a few thousand entries.
bool write_index(std::size_t text_bytes, const std::vector<std::uint32_t>& starts,
                 const DocumentSink& sink) {
    const std::size_t padding =
        format::extended_index_start(text_bytes) - format::kExtendedHeaderBytes - text_bytes;
    std::string bytes(padding, '\0');
    if (!bytes.empty() && !sink(bytes)) {
        return false;
    }
    constexpr std::size_t kEntries = 16384;
    for (std::size_t at = 0; at < starts.size(); at += kEntries) {
        const std::size_t count = std::min(kEntries, starts.size() - at);
        bytes.resize(4 * count);
        for (std::size_t i = 0; i < count; ++i) {
            put_u32(&bytes[4 * i], starts[at + i]);
        }
        if (!sink(bytes)) {
            return false;
        }
    }
    return true;
}

}  // namespace

TextSource::TextSource(TextSource&& other) noexcept
    : path_(std::move(other.path_)),
      limit_(other.limit_),
      too_big_(std::move(other.too_big_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      held_(std::move(other.held_)) {}

TextSource& TextSource::operator=(TextSource&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        path_ = std::move(other.path_);
        limit_ = other.limit_;
        too_big_ = std::move(other.too_big_);
        descriptor_ = std::exchange(other.descriptor_, -1);
        held_ = std::move(other.held_);
    }
    return *this;
}

TextSource::~TextSource() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool TextSource::open(const std::string& path, std::size_t limit, std::string_view too_big,
                      std::string& error) {
    path_ = path;
    limit_ = limit;
    too_big_ = std::string(too_big);
    // Only a regular file can be read twice; it is not mapped, since mapped
    // pages would count as the process's memory as they are read.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        if (static_cast<std::uint64_t>(status.st_size) > limit) {
            error = files::shown_path(path) + ": " + too_big_;
            return false;
        }
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor_ < 0) {
            error = "cannot read " + files::shown_path(path) + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    auto bytes = files::read_limited(path, limit, too_big, error);
    if (!bytes) {
        return false;
    }
    held_ = std::move(*bytes);
    return true;
}

std::size_t TextSource::size() const {
    if (descriptor_ < 0) {
        return held_.size();
    }
    struct stat status {};
    return ::fstat(descriptor_, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
}

bool TextSource::read(const std::function<bool(std::string_view)>& piece, std::string& error) {
    if (descriptor_ < 0) {
        for (std::size_t at = 0; at < held_.size(); at += kPieceBytes) {
            if (!piece(std::string_view(held_).substr(at, kPieceBytes))) {
                return true;
            }
        }
        return true;
    }
    if (::lseek(descriptor_, 0, SEEK_SET) != 0) {
        error = "cannot read " + files::shown_path(path_) + ": " + std::strerror(errno);
        return false;
    }
    std::string buffer(kPieceBytes, '\0');
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot read " + files::shown_path(path_) + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            return true;
        }
        total += static_cast<std::size_t>(got);
        if (total > limit_) {
            error = files::shown_path(path_) + ": " + too_big_;
            return false;
        }
        if (!piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return true;
        }
    }
}

bool count_text_characters(TextSource& source, text::CharacterCounts& counts, std::string& error) {
    // The lines a piece ends are counted; the line it leaves open waits for
    // the next, and only the new bytes are searched for its end.
    std::string open_line;
    const bool read = source.read(
        [&](std::string_view piece) {
            const std::size_t end = piece.rfind('\n');
            if (end == std::string_view::npos) {
                open_line.append(piece);
                return true;
            }
            if (open_line.empty()) {
                text::count_characters(piece.substr(0, end + 1), counts);
            } else {
                open_line.append(piece.substr(0, end + 1));
                text::count_characters(open_line, counts);
            }
            open_line.assign(piece.substr(end + 1));
            return true;
        },
        error);
    if (read) {
        text::count_characters(open_line, counts);
    }
    return read;
}

bool scan_text(TextSource& source, const text::IntakeOptions& options, const BlockLimit& limit,
               TextScan& scan, std::string& error, std::size_t held_bytes) {
    text::TextConverter converter(options);
    // What a document block of the lines so far would take, and the first
    // line that took it past `limit`.
    std::size_t block_bytes = format::kHeaderBytes;
    std::optional<std::size_t> first_over;
    std::size_t line = 0;
    std::vector<std::string> kept;
    bool keeping = true;
    const auto rows = [&](const text::ParsedText& parsed) {
        for (std::size_t row = 0; row < parsed.line_count(); ++row, ++line) {
            const std::string_view text = parsed.line(row);
            block_bytes += text.size() + 1 + 4;
            if (!first_over && block_bytes > limit.bytes) {
                first_over = line;
            }
            keeping = keeping && block_bytes <= kKeptBlockBytes;
            if (keeping) {
                kept.emplace_back(text);
            } else {
                kept.clear();
            }
            if (!scan.title_line && gives_title(text)) {
                scan.title_line = std::string(text);
            }
        }
        scan.held = scan.held && scan.held_text.size() + parsed.text.size() <= held_bytes;
        if (scan.held) {
            for (const std::uint32_t start : parsed.starts) {
                scan.held_starts.push_back(
                    static_cast<std::uint32_t>(scan.held_text.size() + start));
            }
            scan.held_text += parsed.text;
        } else {
            scan.held_text = std::string();
            scan.held_starts = std::vector<std::uint32_t>();
        }
        return true;
    };
    // A text longer than may be held is not held from its start; a shorter
    // one gets room for its lines at once, as many bytes as the text, so
    // that a growing string is not copied.
    scan.held = source.size() <= held_bytes;
    if (scan.held) {
        scan.held_text.reserve(source.size() + 1);
    }
    if (!convert(source, converter, rows, error)) {
        return false;
    }
    scan.line_count = converter.line_count();
    scan.text_bytes = converter.text_bytes();
    scan.parsed = converter.take();
    if (scan.parsed.ok() && first_over) {
        scan.parsed.errors.push_back(too_long_fault(block_bytes, *first_over, limit));
    }
    if (keeping) {
        scan.block_lines = std::move(kept);
    }
    return true;
}

bool write_extended(TextSource& source, const text::IntakeOptions& options, const TextScan& scan,
                    const DocumentSink& sink, std::string& error) {
    // Where the lines were wrapped, as the first pass found them: the second
    // gives the same rows.
    const std::vector<format::RowContinuation>& wraps = scan.parsed.continuations;
    const std::vector<std::uint8_t> record = format::extended_record(wraps);
    const auto write_record = [&] {
        return record.empty() ||
               sink(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
    };
    const auto header = format::extended_header(scan.line_count, scan.text_bytes, wraps.size());
    if (!sink(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()))) {
        error.clear();
        return false;
    }
    if (scan.held) {
        if (!sink(scan.held_text) || !write_index(scan.held_text.size(), scan.held_starts, sink) ||
            !write_record()) {
            error.clear();
            return false;
        }
        return true;
    }
    // The line index comes after the text: the starts are kept meanwhile,
    // 4 bytes a line.
    std::vector<std::uint32_t> starts;
    starts.reserve(scan.line_count);
    std::size_t written = 0;
    bool sink_failed = false;
    const auto rows = [&](const text::ParsedText& parsed) {
        if (starts.size() + parsed.line_count() > scan.line_count ||
            written + parsed.text.size() > scan.text_bytes) {
            return false;  // more than the first pass found
        }
        for (const std::uint32_t start : parsed.starts) {
            starts.push_back(static_cast<std::uint32_t>(written + start));
        }
        written += parsed.text.size();
        if (!parsed.text.empty() && !sink(parsed.text)) {
            sink_failed = true;
            return false;
        }
        return true;
    };
    text::TextConverter converter(options);
    if (!convert(source, converter, rows, error)) {
        if (sink_failed) {
            error.clear();
        } else if (error.empty()) {
            error = "the text changed while it was read";
        }
        return false;
    }
    if (!converter.parsed().ok() || starts.size() != scan.line_count ||
        written != scan.text_bytes) {
        error = "the text changed while it was read";
        return false;
    }
    if (!write_index(written, starts, sink) || !write_record()) {
        error.clear();
        return false;
    }
    return true;
}

}  // namespace doxpack
