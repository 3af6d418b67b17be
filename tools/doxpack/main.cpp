// doxpack: packs a text file into a document block, into the C++ source of
// the reserved document area, or straight into a built doxview executable;
// and reads the document of an executable back out as text.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "format/document_area.h"
#include "format/document_block.h"
#include "format/executable.h"
#include "format/numbers.h"
#include "tools/common/tool_io.h"
#include "tools/doxpack/packer.h"
#include "tools/doxpack/web.h"
#include "version/version.h"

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
    "  doxpack --web [--bundle PAGE] [--cp437] TEXT -o FOLDER\n"
    "      Write the browser page of doxview with TEXT as its document to\n"
    "      FOLDER (index.html and the files it names), ready for any static\n"
    "      web server. PAGE is a page to serve, or a browser build (make web)\n"
    "      whose site/ holds one.\n"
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
    "  --web               write the browser page into a folder\n"
    "  --bundle PAGE       the browser build to start from (default: the\n"
    "                      installed one, else this source tree's build-web)\n"
    "  -h, --help          show this help\n"
    "  -V, --version       show the version\n";

// Reading stops at these sizes, so a device or a huge file cannot take all
// memory. A text of more than 1 MiB cannot fit a document block even with
// every character four UTF-8 bytes long and every line ending CR LF.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

struct Options {
    std::string text;
    std::string output;
    std::string into;
    std::string extract;
    std::string bundle;
    bool cp437 = false;
    bool cpp = false;
    bool web = false;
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

// The bytes of a file, or nothing when it cannot be read or is longer than
// `limit` (said as `too_big`).
std::optional<std::string> read_input(const std::string& path, std::size_t limit,
                                      std::string_view too_big) {
    std::string error;
    auto bytes = files::read_limited(path, limit, too_big, error);
    if (!bytes) {
        failure(error);
    }
    return bytes;
}

bool output_allowed(const std::string& path, const std::vector<std::string>& inputs) {
    if (path == "-") {
        return true;
    }
    if (const auto refusal = files::refuse_output(path, inputs)) {
        failure(*refusal);
        return false;
    }
    return true;
}

// Every byte to standard output; a file size limit fails the write instead
// of ending the process.
bool write_stdout(std::string_view bytes) {
    const int error = files::write_all(STDOUT_FILENO, bytes);
    if (error != 0) {
        failure(std::string("cannot write to standard output: ") + std::strerror(error));
    }
    return error == 0;
}

// The result to FILE, replaced as a whole, or to standard output for "-".
bool write_output(const std::string& path, std::string_view bytes, mode_t mode) {
    if (path == "-") {
        return write_stdout(bytes);
    }
    std::string error;
    if (!files::write_file_atomically(path, bytes, mode, error)) {
        failure(error);
        return false;
    }
    return true;
}

// The document lines of TEXT, or every fault reported on stderr.
std::optional<std::vector<std::string>> load_text(const Options& options, const std::string& text,
                                                  const doxpack::BlockLimit& limit) {
    doxpack::ParsedText parsed = doxpack::parse_text(
        text, options.cp437 ? doxpack::Encoding::cp437 : doxpack::Encoding::utf8,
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
        std::cerr << options.text << ": " << format::with_thousands(parsed.unreported_errors)
                  << " more faults\n";
    }
    if (!parsed.ok()) {
        return std::nullopt;
    }
    return std::move(parsed.lines);
}

std::optional<std::string> read_text(const Options& options) {
    return read_input(options.text, kMaxTextBytes,
                      "the text is over 1 MiB; no document holds that much");
}

std::optional<std::string> read_viewer(const std::string& path) {
    std::string error;
    auto bytes = tools::read_reader(path, error);
    if (!bytes) {
        failure(error);
    }
    return bytes;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The offset of the one reserved document area in an executable's bytes.
std::optional<std::size_t> locate_area(const std::string& viewer, const std::string& image) {
    std::string error;
    const auto area = format::locate_area(as_bytes(image), error);
    if (!area) {
        failure(viewer + ": " + error);
    }
    return area;
}

// Text in, one block's bytes out, for the two modes that take only a text.
int pack_text(const Options& options, const doxpack::BlockLimit& limit,
              std::string (*layout)(const std::vector<std::uint8_t>& block)) {
    const auto text = read_text(options);
    if (!text || !output_allowed(options.output, {options.text})) {
        return kStatusBadInput;
    }
    const auto lines = load_text(options, *text, limit);
    if (!lines) {
        return kStatusBadInput;
    }
    return write_output(options.output, layout(format::build_block(*lines)), files::creation_mode())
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
    struct stat status {};
    if (stat(options.into.c_str(), &status) != 0) {
        return failure("cannot read " + options.into + ": " + std::strerror(errno));
    }
    const auto area = locate_area(options.into, *image);
    if (!area) {
        return kStatusBadInput;
    }
    if (const auto fault = format::check_executable(as_bytes(*image), *area, format::kAreaBytes)) {
        return failure(options.into + ": this file is not a doxview reader (" + *fault + ")");
    }
    const auto text = read_text(options);
    if (!text || !output_allowed(options.output, {options.into, options.text})) {
        return kStatusBadInput;
    }
    const auto lines = load_text(options, *text, doxpack::kReaderLimit);
    if (!lines) {
        return kStatusBadInput;
    }
    const auto block = format::build_block(*lines, format::kAreaBlockBytes);
    std::copy(block.begin(), block.end(), image->begin() + static_cast<std::ptrdiff_t>(*area));
    return write_output(options.output, *image, status.st_mode & 07777) ? 0 : kStatusBadInput;
}

int pack_web(const Options& options) {
    std::string error;
    auto page = doxpack::web::read_page(options.bundle, error);
    if (!page) {
        return failure(error);
    }
    const auto text = read_text(options);
    if (!text) {
        return kStatusBadInput;
    }
    const auto lines = load_text(options, *text, doxpack::kReaderLimit);
    if (!lines) {
        return kStatusBadInput;
    }
    if (!doxpack::web::write_page(*page, format::build_block(*lines, format::kAreaBlockBytes),
                                  options.output, {options.text}, error)) {
        return failure(error);
    }
    return 0;
}

int extract(const Options& options) {
    const auto image = read_viewer(options.extract);
    if (!image) {
        return kStatusBadInput;
    }
    const auto area = locate_area(options.extract, *image);
    if (!area) {
        return kStatusBadInput;
    }
    const std::string output = options.output.empty() ? "-" : options.output;
    if (!output_allowed(output, {options.extract})) {
        return kStatusBadInput;
    }
    // The packer fills block 1 and nothing else: a document that reaches
    // further was not made by it.
    const auto block =
        doxpack::read_block(as_bytes(*image).subspan(*area, format::kAreaBlockBytes));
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
    return write_output(output, text, files::creation_mode()) ? 0 : kStatusBadInput;
}

// Reads the command line into `options`; the exit status when that already
// ends the run: help or the version shown, or a usage error.
std::optional<int> parse_arguments(const std::vector<std::string>& arguments, Options& options) {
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
            return tools::finish_output("doxpack", 0);
        } else if (argument == "-V" || argument == "--version") {
            std::cout << "doxpack " << doxview_version() << "\n";
            return tools::finish_output("doxpack", 0);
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
        } else if (argument == "--web") {
            options.web = true;
        } else if (argument == "--bundle") {
            if (!value(options.bundle)) {
                return usage_error("--bundle needs the folder of a browser build");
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
    return std::nullopt;
}

// A usage error for options that do not go together or a mode that lacks
// its text or output; nothing when the options make sense.
std::optional<int> refuse_combination(const Options& options) {
    const int modes = !options.into.empty() + !options.extract.empty() + options.cpp + options.web;
    if (modes > 1) {
        return usage_error("--into, --extract, --web and --cpp do not go together");
    }
    if (!options.bundle.empty() && !options.web) {
        return usage_error("--bundle goes with --web");
    }
    if (options.ascii_punctuation && (options.cp437 || !options.extract.empty())) {
        return usage_error("--ascii-punctuation is for packing UTF-8 text");
    }
    if (!options.extract.empty()) {
        if (!options.text.empty()) {
            return usage_error("--extract takes no text file");
        }
        return std::nullopt;
    }
    if (options.text.empty()) {
        return usage_error("no text file given");
    }
    if (options.output.empty()) {
        return usage_error("no output file given (-o)");
    }
    return std::nullopt;
}

// The mode the options chose.
int run(const Options& options) {
    if (!options.extract.empty()) {
        return extract(options);
    }
    if (!options.into.empty()) {
        return pack_into(options);
    }
    if (options.web) {
        return pack_web(options);
    }
    return options.cpp ? pack_source(options) : pack_block(options);
}

}  // namespace

int main(int argc, char** argv) try {
    Options options;
    if (const auto status = parse_arguments({argv + 1, argv + argc}, options)) {
        return *status;
    }
    if (const auto status = refuse_combination(options)) {
        return *status;
    }
    return run(options);
} catch (const std::exception& error) {
    // Nothing is expected to throw but running out of memory; whatever it
    // is, it ends the run with one line, not an abort.
    return failure(std::string("cannot go on: ") + error.what());
}
