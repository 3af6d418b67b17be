/*
 * Turns the arguments into one conversion: a file is read whole, made into a screen image, and
 * written as crunched bytes, C++ text, an ANSI file or a screen source. Options are parsed and
 * their combinations checked before the input is opened, so a usage error touches no file. With
 * --decode the input is taken as crunched code and decoded at once; without it read_screen_file
 * works out which kind of input it is. Both ways end in write_output, whose result becomes the
 * exit status.
 */
#include "tools/doxcrunch/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>

#include "command_line/parser.h"
#include "files/files.h"
#include "format/ansi_art.h"
#include "format/code_page.h"
#include "format/crunch_encoder.h"
#include "tools/doxcrunch/screen_file.h"
#include "tools/doxcrunch/screen_source.h"
#include "version/version.h"

namespace doxcrunch {

namespace {

// Also the status when the output file is refused or the result cannot be written, not just for
// faults in the input.
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = command_line::kStatusUsage;

constexpr const char* kUsage =
    "Usage: doxcrunch SOURCE [--stored] [--codepage CP] [-o FILE]\n"
    "       doxcrunch SOURCE --cpp NAME [--stored] [--codepage CP] [-o FILE]\n"
    "       doxcrunch [--decode] IMAGE --ansi [--codepage CP] [-o FILE]\n"
    "       doxcrunch --decode IMAGE [--codepage CP] [-o FILE]\n"
    "       doxcrunch --help | --version\n";

// The code pages are written out by hand here, while the refusal of a wrong --codepage takes its
// list from format::code_page_list(); a change to the supported pages has to be made in this text
// too.
constexpr const char* kHelp =
    "Turns an editable screen source into a crunched screen, the byte code in\n"
    "which the program stores its full-screen images, and back.\n"
    "\n"
    "  SOURCE            write the crunched bytes of the screen source; SOURCE\n"
    "                    may also be ANSI art in code page 437 (.ANS, .BIN,\n"
    "                    .XB) or a crunched image\n"
    "  --cpp NAME        write them as a C++ source that defines the array NAME\n"
    "                    and its length NAMELength; NAME may carry a namespace\n"
    "                    (app::kMenuImage)\n"
    "  --stored          use the form of the program's stored images: open with\n"
    "                    white on black, a next-row code for every one of the\n"
    "                    25 rows, close with foreground 0; without it the\n"
    "                    output is the shortest code for the screen\n"
    "  --decode IMAGE    write a screen source for the crunched bytes in IMAGE\n"
    "  --ansi            write the screen as an ANSI file with a SAUCE record\n"
    "                    (80x25, in the code page) for an ANSI-art editor\n"
    "  --codepage CP     the code page of the crunched bytes: 437 (the default),\n"
    "                    737, 775, 850, 852, 855, 857, 858, 860, 861, 863, 865,\n"
    "                    866, 869 or 1125, as 866, cp866 or IBM866\n"
    "  -o FILE           write to FILE instead of standard output (\"-\")\n"
    "  --help            show this text\n"
    "  -V, --version     show the version\n"
    "\n"
    "The crunched code: 0-15 set the foreground, 16-23 the background, 24 goes\n"
    "to the next row, 25 n writes n+1 spaces, 26 n c writes n+1 characters c,\n"
    "27 toggles blink, 28-31 do nothing, 32-255 write one character.\n"
    "\n"
    "A source that cannot be crunched is reported as FILE:LINE:COLUMN: fault.\n"
    "\n";

// Reading stops past these sizes, so that a device or a huge file cannot
// take all memory: a crunched screen's length is a 16-bit count, and a
// screen source, two grids of 25 rows of 80 cells and a legend, takes some
// tens of kilobytes even with comments.
constexpr std::size_t kMaxImageBytes = 0xFFFF;
constexpr std::size_t kMaxSourceBytes = std::size_t{1} << 20;

// A file's bytes, or nothing when it cannot be read or is longer than
// `limit` (which `too_big` explains).
std::optional<std::string> read_input(const std::string& path, std::size_t limit,
                                      const char* too_big, std::ostream& error) {
    std::string fault;
    std::optional<std::string> bytes = files::read_limited(path, limit, too_big, fault);
    if (!bytes) {
        error << "doxcrunch: " << fault << "\n";
    }
    return bytes;
}

// Returns false after saying why on `error`, so callers only turn the result into a status. An
// empty path, the value when -o is not given, means standard output just as "-" does.
bool write_output(const std::string& bytes, const std::string& path, std::ostream& out,
                  std::ostream& error) {
    if (path.empty() || path == "-") {
        // Written by count rather than as a C string, since crunched code may hold zero bytes (0
        // sets foreground 0). The flush comes before the test so that a failure held back by
        // buffering is seen here.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            error << "doxcrunch: cannot write to standard output\n";
        }
        return static_cast<bool>(out);
    }
    std::string fault;
    if (!files::write_file_atomically(path, bytes, files::creation_mode(), fault)) {
        error << "doxcrunch: " << fault << "\n";
        return false;
    }
    return true;
}

// The screen as an ANSI file, titled by the input's name.
int write_ansi(const format::ScreenImage& image, const std::string& input,
               const std::string& output, int code_page, std::ostream& out, std::ostream& error) {
    const format::EncodedArt art =
        format::encode_ansi(image, files::file_name_of(input), code_page);
    // No bytes is how encode_ansi's failure is recognised; the reason is then in art.fault.
    if (art.bytes.empty()) {
        error << "doxcrunch: " << input << ": " << art.fault.text() << "\n";
        return kExitBadInput;
    }
    return write_output(std::string(art.bytes.begin(), art.bytes.end()), output, out, error)
               ? 0
               : kExitBadInput;
}

// Accepts identifiers joined by "::". For "app::kMenuImage" the first part is "app" (end is 3),
// the search goes on at 5, and "kMenuImage", with no "::" after it, ends the loop with true.
bool valid_name(const std::string& name) {
    std::size_t at = 0;
    // The bound includes name.size() so that an empty last part is still looked at: "app::" comes
    // back with at equal to 5, finds an empty part and is refused. An empty name and a leading
    // "::" fail the same way.
    while (at <= name.size()) {
        std::size_t end = name.find("::", at);
        const std::string part = name.substr(at, end == std::string::npos ? end : end - at);
        // The cast is needed because std::isdigit is undefined for negative values, which a plain
        // char beyond ASCII can have.
        if (part.empty() || std::isdigit(static_cast<unsigned char>(part[0])) ||
            part.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                std::string::npos) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
        at = end + 2;
    }
    return false;
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error) {
    std::string input;
    std::string output;
    std::string cpp_name;
    bool decoding = false;
    bool stored = false;
    bool ansi = false;
    int code_page = format::kDefaultCodePage;
    bool help = false;
    bool version = false;
    // The options are tied to the locals above, which therefore have to be declared before the
    // table and outlive the read. A handler answers with nothing to accept a value, or with the
    // text of the refusal.
    const command_line::Option table[] = {
        command_line::final_flag({"help", 'h'}, help),
        command_line::final_flag({"version", 'V'}, version),
        command_line::text({"", 'o'}, output),
        command_line::text("cpp", cpp_name),
        command_line::flag("decode", decoding),
        command_line::flag("stored", stored),
        command_line::flag("ansi", ansi),
        command_line::with_value(
            "codepage", "a code page (437, 850, 866 ...)",
            [&code_page](const std::string& name) -> std::optional<std::string> {
                const auto page = format::parse_code_page(name);
                if (!page) {
                    return "--codepage takes one of " + format::code_page_list() + ", not " + name;
                }
                code_page = *page;
                return std::nullopt;
            }),
    };
    // An empty `input` stands for "none yet", so an empty argument does not count as the input
    // file and ends in the "no input file" error below.
    const auto operand = [&input](const std::string& argument, bool) -> std::optional<std::string> {
        if (!input.empty()) {
            return "one input file only (" + input + ", " + argument + ")";
        }
        input = argument;
        return std::nullopt;
    };
    // Messages can quote arguments as the user typed them, so control characters are removed
    // before they reach the terminal.
    const auto usage_error = [&error](std::string_view message) {
        error << command_line::usage_error("doxcrunch", files::without_controls(message));
        return kExitUsage;
    };
    if (const auto refusal = command_line::read(arguments, table, operand)) {
        return usage_error(*refusal);
    }
    if (version) {
        out << "doxcrunch " << doxview_version() << "\n";
        return 0;
    }
    if (help) {
        out << kUsage << "\n" << kHelp << kSourceFormat;
        return 0;
    }
    // Tested after --version and --help, which need no input file.
    if (input.empty()) {
        return usage_error("no input file");
    }
    // --stored and --cpp shape crunched output, and neither --decode nor --ansi produces any. The
    // two may be combined with each other: a crunched image is then written as an ANSI file.
    if (decoding && (stored || !cpp_name.empty())) {
        return usage_error("--decode takes no --stored or --cpp");
    }
    if (ansi && (stored || !cpp_name.empty())) {
        return usage_error("--ansi takes no --stored or --cpp");
    }
    // An empty name is the same as no --cpp, and raw bytes are written.
    if (!cpp_name.empty() && !valid_name(cpp_name)) {
        return usage_error(cpp_name + " is not a C++ name");
    }
    // The output is checked against the input before anything is read or written; standard output
    // needs no such check.
    if (!output.empty() && output != "-") {
        if (const auto refusal = files::refuse_output(output, {input})) {
            error << "doxcrunch: " << *refusal << "\n";
            return kExitBadInput;
        }
    }
    // The limit follows the option, not the content. A file of 70,000 bytes is refused here with
    // --decode; without it the file is read, and read_screen_file applies the 65,535 limit itself
    // if it takes the bytes for a crunched image.
    const std::optional<std::string> text =
        decoding ? read_input(input, kMaxImageBytes,
                              "over 65,535 bytes; a crunched screen holds at most 65,535", error)
                 : read_input(input, kMaxSourceBytes,
                              "over 1 MiB; a screen source is a few tens of kilobytes", error);
    if (!text) {
        return kExitBadInput;
    }
    if (decoding) {
        const std::vector<std::uint8_t> bytes(text->begin(), text->end());
        const format::ScreenImage image = format::decode(bytes);
        if (ansi) {
            return write_ansi(image, input, output, code_page, out, error);
        }
        return write_output(write_source(image, code_page), output, out, error) ? 0 : kExitBadInput;
    }
    const ScreenFile screen = read_screen_file(*text, input, code_page);
    if (!screen.image) {
        // These lines already begin with the file's name, so they go out without the "doxcrunch:"
        // prefix, one for each fault found.
        for (const std::string& fault : screen.faults) {
            error << fault << "\n";
        }
        return kExitBadInput;
    }
    const std::optional<format::ScreenImage>& image = screen.image;
    if (ansi) {
        return write_ansi(*image, input, output, code_page, out, error);
    }
    // Only this path encodes, so --stored matters here alone. A crunched image given without
    // --decode is decoded and encoded anew, and its bytes may therefore differ from the input's.
    const std::vector<std::uint8_t> bytes =
        format::encode(*image, stored ? format::ImageForm::kStored : format::ImageForm::kShortest);
    const std::string result =
        cpp_name.empty() ? std::string(bytes.begin(), bytes.end())
                         : format::cpp_source(bytes, cpp_name, files::file_name_of(input));
    return write_output(result, output, out, error) ? 0 : kExitBadInput;
}

}  // namespace doxcrunch
