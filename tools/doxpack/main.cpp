// doxpack: packs a text file into a document block, into the C++ source of
// the reserved document area, or straight into a built doxview executable;
// and reads the document of an executable back out as text.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tools/doxpack/executable.h"
#include "tools/doxpack/packer.h"

namespace {

constexpr int kStatusBadInput = 1;
constexpr int kStatusUsage = 2;

constexpr char kUsage[] =
    "Usage:\n"
    "  doxpack [--cp437] TEXT -o BLOCK\n"
    "      Pack TEXT into a document block (header, lines, line index).\n"
    "  doxpack [--cp437] TEXT --cpp -o SOURCE\n"
    "      Write the C++ source of the reserved document area with TEXT in\n"
    "      block 1 (the program build uses this).\n"
    "  doxpack --into VIEWER [--cp437] TEXT -o NEWVIEWER\n"
    "      Copy the doxview executable VIEWER to NEWVIEWER with TEXT as its\n"
    "      document; no rebuild needed.\n"
    "  doxpack --extract VIEWER [--cp437] [-o FILE]\n"
    "      Write the document inside VIEWER as text, to FILE or stdout.\n"
    "\n"
    "TEXT is UTF-8; every character must exist in code page 437 (box drawing,\n"
    "accented letters and the like are converted). With --cp437 the bytes are\n"
    "taken as code page 437 as they are, and --extract writes them that way.\n"
    "With --ascii-punctuation, dashes, curly quotes, the ellipsis, the bullet\n"
    "and thin spaces, which code page 437 lacks, become - \" ' ... * and space.\n"
    "Lines end with LF or CRLF, tabs expand to 8-column stops, a line holds at\n"
    "most 80 columns and no control characters. Every bad line is reported as\n"
    "FILE:LINE:COLUMN: message (the first 50, then how many more), with exit\n"
    "status 1 and no output written.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   where to write; \"-\" is standard output\n"
    "  --cp437             text is code page 437 bytes, not UTF-8\n"
    "  --ascii-punctuation write typographic punctuation as plain ASCII\n"
    "  --cpp               write the document area as C++ source\n"
    "  --into VIEWER       pack into a copy of a doxview executable\n"
    "  --extract VIEWER    read the document out of a doxview executable\n"
    "  -h, --help          show this help\n";

// Reading stops at these sizes, so a device or a huge file cannot take all
// memory. A text of more than 1 MiB cannot fit a document block even with
// every character four UTF-8 bytes long and every line ending CR LF; no
// doxview reader comes near 256 MiB.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxViewerBytes = std::size_t{256} << 20;

struct Options {
    std::string text;
    std::string output;
    std::string into;
    std::string extract;
    bool cp437 = false;
    bool cpp = false;
    bool ascii_punctuation = false;
};

int usage_error(const std::string& message) {
    std::cerr << "doxpack: " << message << "\nTry 'doxpack --help'.\n";
    return kStatusUsage;
}

int failure(const std::string& message) {
    std::cerr << "doxpack: " << message << "\n";
    return kStatusBadInput;
}

// A file's bytes and what it is, read whole but never past `limit`.
struct Input {
    std::string bytes;
    struct stat status {};
};

std::optional<Input> read_input(const std::string& path, std::size_t limit,
                                std::string_view too_big) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        failure(path + ": cannot open: " + std::strerror(errno));
        return std::nullopt;
    }
    Input input;
    const auto fail = [&](const std::string& message) {
        close(descriptor);
        failure(path + ": " + message);
        return std::nullopt;
    };
    if (fstat(descriptor, &input.status) != 0) {
        return fail(std::string("cannot read: ") + std::strerror(errno));
    }
    if (S_ISDIR(input.status.st_mode)) {
        return fail("is a directory, not a file");
    }
    // Reads wait again, as for any file, now that the open is done.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return fail(std::string("cannot read: ") + std::strerror(errno));
        }
        if (count == 0) {
            break;
        }
        if (static_cast<std::size_t>(count) > limit - input.bytes.size()) {
            return fail(std::string(too_big));
        }
        input.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    close(descriptor);
    return input;
}

// Whether two files are one, whatever names lead to them.
bool same_file(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The output must be a new or a regular file, and not one of the inputs:
// the result replaces it by a rename, and renaming over a device node or a
// FIFO would take away the node itself (as root, even /dev/null).
bool output_allowed(const std::string& path,
                    const std::vector<std::pair<const Input*, std::string>>& inputs) {
    if (path == "-") {
        return true;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return true;  // a new file, or one the write will say why it cannot make
    }
    const char* kind = S_ISDIR(status.st_mode)                              ? "a directory"
                       : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "a device"
                       : S_ISFIFO(status.st_mode)                           ? "a FIFO"
                       : S_ISSOCK(status.st_mode)                           ? "a socket"
                                                                            : nullptr;
    if (kind != nullptr) {
        failure(path + ": is " + kind + "; the output must be a regular file");
        return false;
    }
    for (const auto& [input, what] : inputs) {
        if (input != nullptr && same_file(status, input->status)) {
            std::string message = path + ": is the ";
            message += what;
            message += " itself; write the result to another file";
            failure(message);
            return false;
        }
    }
    return true;
}

mode_t default_file_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Every byte to a descriptor, through partial writes and interruptions.
bool write_all(int descriptor, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Writes through a temporary file in the target's folder and renames it into
// place, so a failed run never leaves a half-written or stale output. A file
// size limit makes the write fail instead of killing the process, so the
// temporary file is always removed.
bool write_file(const std::string& path, std::string_view bytes, mode_t mode) {
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    bool ok = false;
    if (path == "-") {
        ok = write_all(STDOUT_FILENO, bytes);
        if (!ok) {
            failure(std::string("cannot write to standard output: ") + std::strerror(errno));
        }
        signal(SIGXFSZ, previous);
        return ok;
    }
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        failure(path + ": cannot create: " + std::strerror(errno));
        signal(SIGXFSZ, previous);
        return false;
    }
    int error = 0;
    if (!write_all(descriptor, bytes) || fchmod(descriptor, mode) != 0 || fsync(descriptor) != 0) {
        error = errno;
    }
    if (close(descriptor) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    ok = error == 0;
    if (!ok) {
        failure(path + ": cannot write: " + std::strerror(error));
        unlink(temporary.c_str());
    }
    signal(SIGXFSZ, previous);
    return ok;
}

// The document lines of TEXT, or every fault reported on stderr.
std::optional<std::vector<std::string>> load_text(const Options& options, const Input& input,
                                                  const doxpack::BlockLimit& limit) {
    doxpack::ParsedText parsed = doxpack::parse_text(
        input.bytes, options.cp437 ? doxpack::Encoding::cp437 : doxpack::Encoding::utf8,
        options.ascii_punctuation ? doxpack::Punctuation::ascii : doxpack::Punctuation::refuse);
    if (parsed.ok()) {
        if (const auto error = doxpack::check_fits(parsed.lines, limit)) {
            parsed.errors.push_back(*error);
        }
    }
    for (const doxpack::TextError& error : parsed.errors) {
        std::cerr << doxpack::format_error(options.text, error) << "\n";
    }
    if (parsed.unreported_errors > 0) {
        std::cerr << options.text << ": " << doxpack::with_thousands(parsed.unreported_errors)
                  << " more faults\n";
    }
    if (!parsed.ok()) {
        return std::nullopt;
    }
    return std::move(parsed.lines);
}

std::optional<Input> read_text(const Options& options) {
    return read_input(options.text, kMaxTextBytes,
                      "the text is over 1 MiB; a reader holds at most 30,000 bytes of it");
}

std::optional<Input> read_viewer(const std::string& path) {
    return read_input(path, kMaxViewerBytes, "over 256 MiB; this file is not a doxview reader");
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The offset of the one reserved document area in an executable's bytes.
std::optional<std::size_t> locate_area(const std::string& viewer, const std::string& image) {
    const auto areas = doxpack::find_areas(as_bytes(image));
    if (areas.empty()) {
        failure(viewer + ": this file is not a doxview reader (no document area found)");
        return std::nullopt;
    }
    if (areas.size() > 1) {
        std::string offsets;
        for (const std::size_t offset : areas) {
            offsets += (offsets.empty() ? "" : ", ") + doxpack::with_thousands(offset);
        }
        failure(viewer + ": this file holds " + std::to_string(areas.size()) +
                " document areas (at bytes " + offsets +
                "); cannot tell which one the reader shows");
        return std::nullopt;
    }
    return areas.front();
}

// Text in, one block's bytes out, for the two modes that take only a text.
int pack_text(const Options& options, const doxpack::BlockLimit& limit,
              std::string (*layout)(const std::vector<std::uint8_t>& block)) {
    const auto input = read_text(options);
    if (!input || !output_allowed(options.output, {{&*input, "input text"}})) {
        return kStatusBadInput;
    }
    const auto lines = load_text(options, *input, limit);
    if (!lines) {
        return kStatusBadInput;
    }
    return write_file(options.output, layout(doxpack::build_block(*lines)), default_file_mode())
               ? 0
               : kStatusBadInput;
}

int pack_block(const Options& options) {
    return pack_text(options, doxpack::kBlockLimit, as_text);
}

int pack_source(const Options& options) {
    return pack_text(options, doxpack::kReaderLimit, [](const std::vector<std::uint8_t>& block) {
        return doxpack::area_source(block);
    });
}

int pack_into(const Options& options) {
    auto image = read_viewer(options.into);
    if (!image) {
        return kStatusBadInput;
    }
    const auto area = locate_area(options.into, image->bytes);
    if (!area) {
        return kStatusBadInput;
    }
    if (const auto fault =
            doxpack::check_executable(as_bytes(image->bytes), *area, doxpack::kAreaBytes)) {
        return failure(options.into + ": this file is not a doxview reader (" + *fault + ")");
    }
    const auto input = read_text(options);
    if (!input || !output_allowed(options.output, {{&*image, "viewer"}, {&*input, "input text"}})) {
        return kStatusBadInput;
    }
    const auto lines = load_text(options, *input, doxpack::kReaderLimit);
    if (!lines) {
        return kStatusBadInput;
    }
    const auto block = doxpack::build_block(*lines, doxpack::kAreaBlockBytes);
    std::copy(block.begin(), block.end(),
              image->bytes.begin() + static_cast<std::ptrdiff_t>(*area));
    return write_file(options.output, image->bytes, image->status.st_mode & 07777)
               ? 0
               : kStatusBadInput;
}

int extract(const Options& options) {
    const auto image = read_viewer(options.extract);
    if (!image) {
        return kStatusBadInput;
    }
    const auto area = locate_area(options.extract, image->bytes);
    if (!area) {
        return kStatusBadInput;
    }
    const std::string output = options.output.empty() ? "-" : options.output;
    if (!output_allowed(output, {{&*image, "viewer"}})) {
        return kStatusBadInput;
    }
    // The packer fills block 1 and nothing else: a document that reaches
    // further was not made by it.
    const auto block =
        doxpack::read_block(as_bytes(image->bytes).subspan(*area, doxpack::kAreaBlockBytes));
    if (block.error) {
        return failure(options.extract + ": the document inside is damaged: " + *block.error);
    }
    std::string text;
    if (options.cp437) {
        for (const std::string& line : block.lines) {
            text += line + "\n";
        }
    } else {
        text = doxpack::lines_to_utf8(block.lines);
    }
    return write_file(output, text, default_file_mode()) ? 0 : kStatusBadInput;
}

}  // namespace

int main(int argc, char** argv) try {
    Options options;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size()) {
                return false;
            }
            into = arguments[++i];
            return true;
        };
        if (argument == "-h" || argument == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (argument == "--cp437") {
            options.cp437 = true;
        } else if (argument == "--ascii-punctuation") {
            options.ascii_punctuation = true;
        } else if (argument == "--cpp") {
            options.cpp = true;
        } else if (argument == "-o" || argument == "--output") {
            if (!value(options.output)) {
                return usage_error(argument + " needs a file name");
            }
        } else if (argument == "--into") {
            if (!value(options.into)) {
                return usage_error("--into needs the doxview executable to start from");
            }
        } else if (argument == "--extract") {
            if (!value(options.extract)) {
                return usage_error("--extract needs a doxview executable");
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usage_error("unknown option " + argument);
        } else if (!options.text.empty()) {
            return usage_error("one text file only (" + options.text + ", " + argument + ")");
        } else {
            options.text = argument;
        }
    }

    const int modes = !options.into.empty() + !options.extract.empty() + options.cpp;
    if (modes > 1) {
        return usage_error("--into, --extract and --cpp do not go together");
    }
    if (options.ascii_punctuation && (options.cp437 || !options.extract.empty())) {
        return usage_error("--ascii-punctuation is for packing UTF-8 text");
    }
    if (!options.extract.empty()) {
        if (!options.text.empty()) {
            return usage_error("--extract takes no text file");
        }
        return extract(options);
    }
    if (options.text.empty()) {
        return usage_error("no text file given");
    }
    if (options.output.empty()) {
        return usage_error("no output file given (-o)");
    }
    if (!options.into.empty()) {
        return pack_into(options);
    }
    return options.cpp ? pack_source(options) : pack_block(options);
} catch (const std::exception& error) {
    // Nothing is expected to throw but running out of memory; whatever it
    // is, it ends the run with one line, not an abort.
    return failure(std::string("cannot go on: ") + error.what());
}
