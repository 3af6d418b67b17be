#include "text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "files/files.h"
#include "format/code_page.h"
#include "format/cp437.h"
#include "format/numbers.h"

namespace text {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One bad sequence decides for the whole text: in 41 82 the first byte passes as ASCII, but 82
// cannot start a UTF-8 character, so the result is false. Empty input gives true.
bool is_utf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size();) {
        if (data[at] < 0x80) {
            ++at;
            continue;
        }
        const format::Utf8Character decoded = format::decode_utf8(data, bytes.size(), at);
        // A zero length must end the scan too, since adding it to the position would loop forever.
        if (decoded.code_point < 0 || decoded.length == 0) {
            return false;
        }
        at += decoded.length;
    }
    return true;
}

bool is_drawing(std::uint8_t code) {
    return code >= 0xB0 && code <= 0xDF;
}

// A PC text (an .nfo, a .diz, a DOS screen dump) draws with box lines and
// blocks, bytes 0xB0-0xDF of code page 437: at least 1% of its bytes are
// those, and either some of them stand three alike in a row (a line ═══, a
// block ███), which no word has, or they are at least half of its bytes
// above 127 and the text is not KOI8 (`guess`), whose small letters lie
// there. Latin and Greek 8-bit texts have most of their letters elsewhere
// above 127 (small letters at 0xE0-0xFF). libuchardet, which takes a PC
// text for ISO 8859-7, is asked only after this.
bool looks_like_pc_text(std::string_view bytes, const std::string& guess) {
    std::size_t upper = 0;
    std::size_t drawing = 0;
    bool row_of_three = false;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto code = static_cast<std::uint8_t>(bytes[at]);
        upper += code >= 0x80 ? 1 : 0;
        if (is_drawing(code)) {
            ++drawing;
            row_of_three = row_of_three ||
                           (at >= 2 && bytes[at - 1] == bytes[at] && bytes[at - 2] == bytes[at]);
        }
    }
    if (drawing == 0 || drawing * 100 < bytes.size()) {
        return false;
    }
    return row_of_three || (drawing * 2 >= upper && !guess.starts_with("KOI8"));
}

// What libuchardet takes the bytes for, as iconv names it; empty when it
// cannot tell, or tells UTF-8 or ASCII of bytes that are neither.
std::string guessed_encoding(std::string_view bytes) {
    const std::unique_ptr<struct uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                &uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) {
        return "";
    }
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    std::string name = charset == nullptr ? "" : charset;
    if (name == "UTF-8" || name == "ASCII" || !known_encoding(name)) {
        return "";
    }
    return name;
}

// The bytes as UTF-8, through iconv from `encoding`. A byte that is no
// character of it becomes U+FFFD, which the reader shows as "?".
std::string to_utf8(std::string_view bytes, const std::string& encoding) {
    const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    std::string out;
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {
        return out;
    }
    out.reserve(bytes.size() * 2);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* at = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t done = iconv(converter, &in, &in_left, &at, &room);
        out.append(buffer, static_cast<std::size_t>(at - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // U+FFFD for the byte that is no character
            ++in;
            --in_left;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* at = buffer;
    std::size_t room = sizeof buffer;
    iconv(converter, nullptr, nullptr, &at, &room);
    out.append(buffer, static_cast<std::size_t>(at - buffer));
    iconv_close(converter);
    return out;
}

// "1 line wrapped", "12 lines wrapped".
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
    return format::with_thousands(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

bool known_encoding(const std::string& encoding) {
    const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (reinterpret_cast<std::intptr_t>(converter) == -1) {
        return false;
    }
    iconv_close(converter);
    return true;
}

TextFile choose_reading(std::string name, std::string_view sample, const ReadOptions& read) {
    TextFile file;
    file.name = std::move(name);
    file.encoding_given = !read.encoding.empty();
    if (file.encoding_given) {
        file.encoding_name = read.encoding;
    } else if (is_utf8(sample)) {
        file.encoding_name = "UTF-8";
    } else {
        const std::string guess = guessed_encoding(sample);
        file.encoding_name = guess.empty() || looks_like_pc_text(sample, guess) ? "IBM437" : guess;
    }
    const bool pc_bytes = file.encoding_name == "IBM437" || file.encoding_name == "CP437" ||
                          file.encoding_name == "437";
    if (pc_bytes && (read.code_page == 0 || read.code_page == format::kDefaultCodePage)) {
        file.encoding = Encoding::cp437;
        file.code_page = format::kDefaultCodePage;
        return file;
    }
    file.encoding = Encoding::utf8;
    if (read.code_page != 0) {
        file.code_page = read.code_page;
    } else {
        const std::string converted = utf8_text(sample, file);
        CharacterCounts counts;
        count_characters(std::string_view(converted).substr(0, kCodePageSample), counts);
        file.code_page = choose_code_page(counts);
    }
    return file;
}

// The bytes as UTF-8 for the intake when they are not taken as they are.
std::string utf8_text(std::string_view bytes, const TextFile& reading) {
    const std::string& name = reading.encoding_name;
    const bool pc_bytes = name == "IBM437" || name == "CP437" || name == "437";
    const bool utf8 = name == "UTF-8" || name == "UTF8" || name == "utf-8" || name == "utf8";
    if (reading.encoding == Encoding::cp437 || utf8) {
        return std::string(bytes);
    }
    return to_utf8(bytes, pc_bytes ? "IBM437" : name);
}

ParsedText convert_lines(std::string_view bytes, const TextFile& reading) {
    IntakeOptions options;
    options.encoding = reading.encoding;
    options.code_page = reading.code_page;
    options.fold = true;
    options.wrap = true;
    options.show_refused = true;
    options.carriage_return_ends_line = true;
    // The viewer numbers lines in 32 bits.
    options.max_lines = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    const std::string& name = reading.encoding_name;
    const bool as_they_are = reading.encoding == Encoding::cp437 || name == "UTF-8" ||
                             name == "UTF8" || name == "utf-8" || name == "utf8";
    if (as_they_are) {
        return parse_text(bytes, options);
    }
    return parse_text(utf8_text(bytes, reading), options);
}

TextFile convert_text_file(std::string name, std::string_view bytes, const ReadOptions& read) {
    if (bytes.starts_with(kByteOrderMark)) {
        bytes.remove_prefix(kByteOrderMark.size());
    }
    TextFile file = choose_reading(std::move(name), bytes, read);
    file.parsed = convert_lines(bytes, file);
    return file;
}

std::optional<std::string> refuse_text(std::string_view bytes) {
    // Text in UTF-16 is refused here as well, because its ASCII letters carry a zero byte ("A" is
    // 41 00).
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
        return "a binary file (it holds NUL bytes), not a text";
    }
    return std::nullopt;
}

std::optional<TextFile> read_text_file(const std::string& path, std::string& error,
                                       const ReadOptions& options) {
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
        file = convert_text_file(name, *bytes, options);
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
    if (file.encoding == Encoding::cp437 && !file.encoding_given) {
        add("not UTF-8, read as code page 437");
    } else if (file.encoding_name != "UTF-8" || file.encoding_given) {
        add("read as " + file.encoding_name);
    }
    if (file.code_page != format::kDefaultCodePage) {
        add("shown in code page " + std::to_string(file.code_page));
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
