// doxpack: packs a text file into a document block, into the C++ source of
// the reserved document area, or straight into a built doxview executable;
// and reads the document of an executable back out as text.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/files.h"
#include "tools/doxpack/packer.h"
#include "tools/doxpack/web.h"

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
    "      FOLDER (index.html, doxview.js, doxview.wasm), ready for any static\n"
    "      web server. PAGE is the folder of a browser build (make web).\n"
    "  doxpack --extract VIEWER [--cp437] [-o FILE]\n"
    "      Write the document inside VIEWER as text, to FILE or stdout.\n"
    "\n"
    "TEXT is UTF-8; every character must exist in code page 437 (box drawing,\n"
    "accented letters and the like are converted). With --cp437 the bytes are\n"
    "taken as code page 437 as they are, and --extract writes them that way.\n"
    "Lines end with LF or CRLF, tabs expand to 8-column stops, a line holds at\n"
    "most 80 columns and no control characters. Faults are reported as\n"
    "FILE:LINE:COLUMN: message, with exit status 1 and no output written.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   where to write (\"-\" is stdout for --extract)\n"
    "  --cp437             text is code page 437 bytes, not UTF-8\n"
    "  --cpp               write the document area as C++ source\n"
    "  --into VIEWER       pack into a copy of a doxview executable\n"
    "  --extract VIEWER    read the document out of a doxview executable\n"
    "  --web               write the browser page into a folder\n"
    "  --bundle PAGE       the browser build to start from (default: the\n"
    "                      installed one, else this source tree's build-web)\n"
    "  -h, --help          show this help\n";

struct Options {
    std::string text;
    std::string output;
    std::string into;
    std::string extract;
    std::string bundle;
    bool cp437 = false;
    bool cpp = false;
    bool web = false;
};

int usage_error(const std::string& message) {
    std::cerr << "doxpack: " << message << "\nTry 'doxpack --help'.\n";
    return kStatusUsage;
}

int failure(const std::string& message) {
    std::cerr << "doxpack: " << message << "\n";
    return kStatusBadInput;
}

// The document lines of TEXT, or a FILE:LINE:COLUMN report on stderr.
std::optional<std::vector<std::string>> load_text(const Options& options, std::size_t limit,
                                                  std::string_view limit_name) {
    std::string error;
    const auto bytes = console::read_file(options.text, error);
    if (!bytes) {
        failure(error);
        return std::nullopt;
    }
    doxpack::ParsedText parsed = doxpack::parse_text(
        *bytes, options.cp437 ? doxpack::Encoding::cp437 : doxpack::Encoding::utf8);
    if (!parsed.error) {
        parsed.error = doxpack::check_fits(parsed.lines, limit, limit_name);
    }
    if (parsed.error) {
        std::cerr << doxpack::format_error(options.text, *parsed.error) << "\n";
        return std::nullopt;
    }
    return std::move(parsed.lines);
}

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The offset of the one reserved document area in an executable's bytes.
std::optional<std::size_t> locate_area(const std::string& viewer, const std::string& image) {
    std::string error;
    const auto area = doxpack::locate_area(
        {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, error);
    if (!area) {
        failure(viewer + ": " + error);
    }
    return area;
}

int pack_block(const Options& options) {
    const auto lines =
        load_text(options, format::kAddressableBytes, "the 65536 bytes 16-bit offsets reach");
    if (!lines) {
        return kStatusBadInput;
    }
    std::string error;
    if (!console::write_file_atomically(options.output, as_text(format::build_block(*lines)),
                                        console::creation_mode(), error)) {
        return failure(error);
    }
    return 0;
}

int pack_source(const Options& options) {
    const auto lines = load_text(options, format::kAreaBlockBytes, "block 1's 30000 bytes");
    if (!lines) {
        return kStatusBadInput;
    }
    std::string error;
    if (!console::write_file_atomically(options.output,
                                        doxpack::area_source(format::build_block(*lines)),
                                        console::creation_mode(), error)) {
        return failure(error);
    }
    return 0;
}

int pack_into(const Options& options) {
    std::string error;
    auto image = console::read_file(options.into, error);
    if (!image) {
        return failure(error);
    }
    struct stat status {};
    if (stat(options.into.c_str(), &status) != 0) {
        return failure(options.into + ": " + std::strerror(errno));
    }
    const auto area = locate_area(options.into, *image);
    if (!area) {
        return kStatusBadInput;
    }
    const auto lines = load_text(options, format::kAreaBlockBytes, "block 1's 30000 bytes");
    if (!lines) {
        return kStatusBadInput;
    }
    const auto block = format::build_block(*lines, format::kAreaBlockBytes);
    std::copy(block.begin(), block.end(), image->begin() + static_cast<std::ptrdiff_t>(*area));
    if (!console::write_file_atomically(options.output, *image, status.st_mode & 07777, error)) {
        return failure(error);
    }
    return 0;
}

int pack_web(const Options& options) {
    std::string error;
    auto page = doxpack::web::read_page(options.bundle, error);
    if (!page) {
        return failure(error);
    }
    const auto lines = load_text(options, format::kAreaBlockBytes, "block 1's 30000 bytes");
    if (!lines) {
        return kStatusBadInput;
    }
    if (!doxpack::web::write_page(*page, format::build_block(*lines, format::kAreaBlockBytes),
                                  options.output, error)) {
        return failure(error);
    }
    return 0;
}

int extract(const Options& options) {
    std::string error;
    const auto image = console::read_file(options.extract, error);
    if (!image) {
        return failure(error);
    }
    const auto area = locate_area(options.extract, *image);
    if (!area) {
        return kStatusBadInput;
    }
    // The viewer reaches at most 64 KiB from the block's start.
    const std::size_t reach = std::min(format::kAddressableBytes, image->size() - *area);
    const auto block =
        doxpack::read_block({reinterpret_cast<const std::uint8_t*>(image->data()) + *area, reach});
    if (block.error) {
        return failure(options.extract + ": the document block is damaged: " + *block.error);
    }
    std::string text;
    if (options.cp437) {
        for (const std::string& line : block.lines) {
            text += line + "\n";
        }
    } else {
        text = doxpack::lines_to_utf8(block.lines);
    }
    if (options.output.empty() || options.output == "-") {
        std::cout << text << std::flush;
        return std::cout ? 0 : failure("cannot write to standard output");
    }
    if (!console::write_file_atomically(options.output, text, console::creation_mode(), error)) {
        return failure(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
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

    const int modes = !options.into.empty() + !options.extract.empty() + options.cpp + options.web;
    if (modes > 1) {
        return usage_error("--into, --extract, --web and --cpp do not go together");
    }
    if (!options.bundle.empty() && !options.web) {
        return usage_error("--bundle goes with --web");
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
    if (options.web) {
        return pack_web(options);
    }
    return options.cpp ? pack_source(options) : pack_block(options);
}
