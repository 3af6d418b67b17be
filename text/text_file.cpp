#include "text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "files/files.h"
#include "format/cp437.h"
#include "format/numbers.h"

namespace text {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_utf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        if (data[at] < 0x80) {
            ++at;
            continue;
        }
        const format::Utf8Character decoded = format::decode_utf8(data, bytes.size(), at);
        if (decoded.code_point < 0 || decoded.length == 0) {
            return false;
        }
        at += decoded.length;
    }
    return true;
}

// "1 line wrapped", "12 lines wrapped".
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    return format::with_thousands(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

TextFile convert_text_file(std::string name, std::string_view bytes) {
    TextFile file;
    file.name = std::move(name);
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    file.encoding = is_utf8(bytes) ? Encoding::utf8 : Encoding::cp437;
    IntakeOptions options;
    options.encoding = file.encoding;
    options.fold = true;
    options.wrap = true;
    options.show_refused = true;
    options.carriage_return_ends_line = true;
    // The viewer numbers lines in 32 bits.
    options.max_lines = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    file.parsed = parse_text(bytes, options);
    return file;
}

std::optional<std::string> refuse_text(std::string_view bytes) {
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
        return "a binary file (it holds NUL bytes), not a text";
    }
    return std::nullopt;
}

std::optional<TextFile> read_text_file(const std::string& path, std::string& error) {
    const bool standard_input = path == "-";
    const std::string name = standard_input ? "standard input" : path;
    std::string reason;
    // /dev/stdin is the standard input whatever it is (a pipe, a file, a
    // terminal), read to its end as a FIFO would be. A FIFO is opened here
    // first, waiting for its writer as `cat` would (Ctrl-C ends the wait),
    // so that it is not read as empty before the writer comes; then it is
    // read through its descriptor.
    std::string source = standard_input ? "/dev/stdin" : path;
    struct stat status {};
    int fifo = -1;
    if (!standard_input && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        fifo = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fifo >= 0) {
            source = "/dev/fd/" + std::to_string(fifo);
        }
    }
    // A NUL in the first block is a binary file, refused before the rest
    // is read: a device of zeros is not read to the limit.
    auto bytes = files::read_limited(source, kMaxTextFileBytes,
                                     "over 256 MiB; doxview reads texts of up to 256 MiB", reason,
                                     refuse_text);
    if (fifo >= 0) {
        ::close(fifo);
    }
    if (!bytes) {
        // The message names the file as the user did.
        error = reason;
        const std::size_t device = error.find(source);
        if (device != std::string::npos) {
            error.replace(device, source.size(), name);
        }
        return std::nullopt;
    }
    if (const auto refusal = refuse_text(*bytes)) {
        error = name + ": " + *refusal;
        return std::nullopt;
    }
    // The lines take about as much memory again as the bytes.
    TextFile file;
    try {
        file = convert_text_file(name, *bytes);
    } catch (const std::bad_alloc&) {
        error = name + ": not enough memory to take in its lines";
        return std::nullopt;
    }
    if (!file.parsed.ok()) {
        error = format_error(name, file.parsed.errors.front());
        return std::nullopt;
    }
    return file;
}

std::string change_summary(const TextFile& file) {
    const ParsedText& parsed = file.parsed;
    std::string counts;
    const auto add = [&](const std::string& part) {
        counts += counts.empty() ? "" : ", ";
        counts += part;
    };
    if (file.encoding == Encoding::cp437) {
        add("not UTF-8, read as code page 437");
    }
    if (parsed.replaced_characters > 0) {
        add(counted(parsed.replaced_characters, "character replaced by its plain form",
                    "characters replaced by their plain forms"));
    }
    if (parsed.unknown_characters > 0) {
        add(counted(parsed.unknown_characters, "character shown as ?", "characters shown as ?"));
    }
    if (parsed.wrapped_lines > 0) {
        add(counted(parsed.wrapped_lines, "line wrapped", "lines wrapped"));
    }
    if (counts.empty()) {
        return "";
    }
    std::string summary = "doxview: " + file.name + ": " + counts + "\n";
    for (std::size_t i = 0; i < parsed.changes.size() && i < kSummaryPlaces; ++i) {
        summary += format_error(file.name, parsed.changes[i]) + "\n";
    }
    return summary;
}

}  // namespace text
