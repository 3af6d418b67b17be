// doxpack: packs a text file into a document block, into the C++ source of
// the reserved document area, or straight into a built doxview executable;
// and reads the document of an executable back out as text.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "command_line/parser.h"
#include "files/files.h"
#include "files/signal_ignored.h"
#include "format/code_page.h"
#include "format/document_area.h"
#include "format/document_block.h"
#include "format/executable.h"
#include "format/extended_document.h"
#include "format/numbers.h"
#include "format/screens_area.h"
#include "tools/common/tool_io.h"
#include "tools/doxpack/packer.h"
#include "tools/doxpack/page_brand.h"
#include "tools/doxpack/page_glyphs.h"
#include "tools/doxpack/screens.h"
#include "tools/doxpack/text_stream.h"
#include "tools/doxpack/web.h"
#include "version/version.h"

namespace {

constexpr int kStatusBadInput = 1;
constexpr int kStatusUsage = command_line::kStatusUsage;

constexpr char kUsage[] =
    "Usage:\n"
    "  doxpack [--cp437] TEXT -o BLOCK\n"
    "      Pack TEXT into a document block (header, lines, line index).\n"
    "  doxpack [--cp437] TEXT --cpp -o SOURCE\n"
    "      Write the C++ source of the reserved document area with TEXT in\n"
    "      block 1 (the program build uses this).\n"
    "  doxpack --into VIEWER [SCREENS] [--cp437] TEXT -o NEWVIEWER\n"
    "      Copy the doxview executable VIEWER to NEWVIEWER with TEXT as its\n"
    "      document; no rebuild needed.\n"
    "  doxpack --web [--bundle PAGE] [SCREENS] [--title TITLE] [--lang TAG]\n"
    "          [--cp437] TEXT -o FOLDER\n"
    "      Write the browser page of doxview with TEXT as its document to\n"
    "      FOLDER (index.html and the files it names), ready for any static\n"
    "      web server. PAGE is a page to serve, or a browser build (make web)\n"
    "      whose site/ holds one.\n"
    "  doxpack --extract VIEWER [--cp437] [-o FILE]\n"
    "      Write the document inside VIEWER as text, to FILE or stdout.\n"
    "  doxpack --extract-screens VIEWER [--ansi] [--force] -o DIR\n"
    "      Write the screens of VIEWER (a reader, or a page's doxview.wasm)\n"
    "      into DIR as menu.screen, closing.screen and farewell.txt, sources\n"
    "      to edit and give back with SCREENS; with --ansi as menu.ans and\n"
    "      closing.ans, ANSI files with a SAUCE record for an ANSI editor;\n"
    "      export-error.txt too when the reader has its own failure line.\n"
    "      Files already there (sources an author may have edited) are\n"
    "      replaced only with --force.\n"
    "  doxpack --screens-cpp --menu SCREEN --closing SCREEN --farewell TEXT\n"
    "          -o SOURCE\n"
    "      Write the C++ source of the reserved screens area (the program\n"
    "      build uses this).\n"
    "\n"
    "TEXT is UTF-8 (normalised to NFC), every character in the reader's code\n"
    "page (box drawing, accents and the like are converted): 437 unless\n"
    "--codepage says another, and --codepage auto takes the one that holds the\n"
    "most of the characters of the text, the screens and the farewell line\n"
    "(said on standard error as \"code page 852\"). --cp437 takes the bytes as\n"
    "code page 437, and --extract writes them so; --extract gives UTF-8\n"
    "otherwise, whatever the reader's code page. --ascii-punctuation writes\n"
    "dashes, curly quotes, the ellipsis, the bullet and thin spaces as\n"
    "- \" ' ... * and space; --fold also writes every other missing character\n"
    "in its closest form in the code page (\u00E3 as a, \u0141 as L, \u0152 as OE);\n"
    "--replace writes what is still missing as ?, and says how many. Lines end with\n"
    "LF or CRLF, tabs expand to 8-column stops, a line holds at most 80\n"
    "columns (--wrap wraps longer ones) and no control characters. Every\n"
    "fault is reported as FILE:LINE:COLUMN: message (the first 50, then how\n"
    "many more), with exit status 1 and nothing written. --extract gives the\n"
    "lines the reader holds, wrapped and folded as packed.\n"
    "\n"
    "SCREENS are --menu SCREEN, --closing SCREEN, --farewell TEXT and\n"
    "--export-error LINE; what is not given stays as the reader has it. SCREEN\n"
    "is a screen source (see doxcrunch --help), a crunched image or ANSI art\n"
    "in code page 437 (.ANS, .BIN, .XB, with or without a SAUCE record). The\n"
    "menu must write its two choices in columns 28-49 of rows 18 and 19, which\n"
    "the menu highlights. TEXT is the farewell line with pipe colour codes\n"
    "(|14 yellow, |11 light cyan: |00-|15, |16 blinks), at most 80 characters\n"
    "shown, taken in as the text is with --ascii-punctuation and --fold. LINE\n"
    "is what the reader ends with when ASCII.DOX cannot be written. A screen\n"
    "that writes both its first and last row is taken with a warning: an 80x24\n"
    "terminal shows only 24 rows. The page's title is TITLE, else the first\n"
    "line of TEXT with a letter or digit; its language TAG, else en.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   where to write; \"-\" is standard output\n"
    "  --cp437             text is code page 437 bytes, not UTF-8\n"
    "  --codepage CP       the reader's code page: 437 (the default), 737, 775,\n"
    "                      850, 852, 855, 857, 858, 860, 861, 863, 865, 866,\n"
    "                      869 or 1125 (as 866, cp866 or IBM866), or auto\n"
    "  --replace           write what the code page cannot show as ?\n"
    "  --ascii-punctuation write typographic punctuation as plain ASCII\n"
    "  --fold              write every character the code page lacks in its\n"
    "                      closest form (implies --ascii-punctuation)\n"
    "  --wrap              wrap lines longer than 80 columns\n"
    "  --cpp               write the document area as C++ source\n"
    "  --into VIEWER       pack into a copy of a doxview executable\n"
    "  --extract VIEWER    read the document out of a doxview executable\n"
    "  --web               write the browser page into a folder\n"
    "  --bundle PAGE       the browser build to start from (default: the\n"
    "                      installed one, else this source tree's build-web)\n"
    "  --menu SCREEN       the opening menu\n"
    "  --closing SCREEN    the closing screen\n"
    "  --farewell TEXT     the farewell line\n"
    "  --export-error TEXT the line the reader ends with when ASCII.DOX\n"
    "                      cannot be written (printable ASCII, 1-79 columns)\n"
    "  --title TITLE       the page's title (--web)\n"
    "  --lang TAG          the language of the page's text (--web; default en)\n"
    "  --extract-screens VIEWER  read the screens out of a reader\n"
    "  --ansi              --extract-screens writes ANSI files\n"
    "  --keep-debug        --into keeps the program's debugging sections, which\n"
    "                      a reader otherwise leaves out\n"
    "  --force             let --extract-screens replace files in DIR\n"
    "  --screens-cpp       write the screens area as C++ source\n"
    "  -h, --help          show this help\n"
    "  -V, --version       show the version\n";

// Reading stops at the largest document, so a device or a huge file cannot
// take all memory.
std::string mebibytes(std::size_t bytes) {
    // The shift divides by 1,048,576 and drops the remainder: 16,777,216 bytes give "16 MiB", and
    // 1,572,864 give "1 MiB". It suits limits that are whole mebibytes.
    return format::with_thousands(bytes >> 20) + " MiB";
}

struct Options {
    std::string text;
    std::string output;
    std::string into;
    std::string extract;
    std::string bundle;
    bool cp437 = false;
    // The code page as given ("866", "auto"); empty is 437.
    std::string code_page;
    bool replace = false;
    bool cpp = false;
    bool web = false;
    // How the text is taken in.
    bool ascii_punctuation = false;
    bool fold = false;
    bool wrap = false;
    // The reader's own screens and page, and the modes that only handle
    // screens.
    doxpack::BrandOptions brand;
    std::string extract_screens;
    bool ansi = false;  // --extract-screens writes ANSI files
    // A reader keeps the debugging sections of the program it is made
    // from; without it they are left out.
    bool keep_debug = false;
    bool force = false;  // --extract-screens replaces files already there
    bool screens_cpp = false;
};

int usage_error(const std::string& message) {
    std::cerr << command_line::usage_error("doxpack", files::without_controls(message));
    return kStatusUsage;
}

int failure(const std::string& message) {
    std::cerr << "doxpack: " << files::without_controls(message) << "\n";
    return kStatusBadInput;
}

// Whether the result may go to `path`, given the files it is made from. Called before anything is
// written, as a result that replaced one of its own inputs would destroy it. A refusal is reported
// here.
bool output_allowed(const std::string& path, const std::vector<std::string>& inputs) {
    // Standard output has no path that could clash with an input.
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
    const files::SignalIgnored ignored(SIGXFSZ);
    const int error = files::write_all(STDOUT_FILENO, bytes);
    if (error != 0) {
        failure(std::string("cannot write to standard output: ") + std::strerror(error));
    }
    return error == 0;
}

// The result to FILE, replaced as a whole, or to standard output for "-".
bool write_output(const std::string& path, std::string_view bytes, mode_t mode) {
    // `mode` plays no part here, because no file is created.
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

// How the options take the text in, in code page `code_page`.
text::IntakeOptions intake_options(const Options& options, int code_page) {
    text::IntakeOptions intake;
    intake.encoding = options.cp437 ? text::Encoding::cp437 : text::Encoding::utf8;
    intake.code_page = code_page;
    intake.replace_missing = options.replace;
    intake.ascii_punctuation = options.ascii_punctuation;
    intake.fold = options.fold;
    intake.wrap = options.wrap;
    // As many lines as any document holds: a text too long for a block
    // goes into an extended document, and the block limits are byte counts.
    intake.max_lines = format::kMaxDocumentLines;
    return intake;
}

// TEXT, opened to be read in pieces; nothing, said on stderr, when it
// cannot be read or is too long for any document.
std::optional<doxpack::TextSource> open_text(const Options& options) {
    doxpack::TextSource source;
    std::string error;
    if (!source.open(options.text, format::kMaxDocumentBytes,
                     "the text is over " + mebibytes(format::kMaxDocumentBytes) +
                         "; no document holds that much",
                     error)) {
        failure(error);
        return std::nullopt;
    }
    return source;
}

// The first pass over TEXT: its counts, and its lines when they are few;
// or every fault reported on stderr.
std::optional<doxpack::TextScan> load_text(const Options& options, doxpack::TextSource& source,
                                           const doxpack::BlockLimit& limit, int code_page) {
    doxpack::TextScan scan;
    std::string error;
    if (!doxpack::scan_text(source, intake_options(options, code_page), limit, scan, error)) {
        failure(error);
        return std::nullopt;
    }
    const text::ParsedText& parsed = scan.parsed;
    for (const text::TextError& fault : parsed.errors) {
        std::cerr << files::without_controls(
                         text::format_error(files::shown_path(options.text), fault))
                  << "\n";
    }
    if (parsed.unreported_errors > 0) {
        std::cerr << files::shown_path(options.text) << ": "
                  << format::with_thousands(parsed.unreported_errors) << " more faults\n";
    }
    if (!parsed.ok()) {
        return std::nullopt;
    }
    if (parsed.unknown_characters > 0) {
        std::cerr << files::shown_path(options.text) << ": "
                  << format::with_thousands(parsed.unknown_characters)
                  << (parsed.unknown_characters == 1 ? " character" : " characters")
                  << " code page " << code_page << " cannot show written as ?\n";
    }
    return scan;
}

// The second pass: TEXT converted again into an extended document, handed
// to `sink` a piece at a time; false, said on stderr, when it fails.
bool write_document(const Options& options, int code_page, doxpack::TextSource& source,
                    const doxpack::TextScan& scan, const doxpack::DocumentSink& sink) {
    std::string error;
    if (!doxpack::write_extended(source, intake_options(options, code_page), scan, sink, error)) {
        if (!error.empty()) {
            failure(files::shown_path(options.text) + ": " + error);
        }
        return false;
    }
    return true;
}

// A result of `length` bytes that `fill` writes a piece at a time, to FILE
// (replaced as a whole once every byte is there, its room reserved first,
// so that a full disk fails before the first byte) or to standard output
// for "-".
bool write_streamed(const std::string& path, std::size_t length, mode_t mode,
                    const std::function<bool(const doxpack::DocumentSink& sink)>& fill) {
    if (path == "-") {
        return fill(write_stdout);
    }
    files::AtomicFileWriter writer;
    const auto write = [&writer](std::string_view bytes) { return writer.write(bytes); };
    if (writer.open(path, mode) && writer.reserve(static_cast<off_t>(length))) {
        if (!fill(write)) {
            if (writer.failed_step() == files::AtomicFileWriter::Step::kNone) {
                return false;  // the text's fault, said already
            }
        } else if (writer.commit()) {
            return true;
        }
    }
    const char* what = writer.failed_step() == files::AtomicFileWriter::Step::kCreate
                           ? "cannot create "
                           : "cannot write ";
    failure(what + files::shown_path(path) + ": " + std::strerror(writer.error_number()));
    return false;
}

// The code page the options give; for auto, the one that holds the most of
// the characters of the text (`source`, read through once more for the
// count; nothing for a mode without one) and of the screens the reader
// will show (`screens`, nothing for a mode without them), said on stderr.
// Nothing, said on stderr, when the text cannot be read.
std::optional<int> chosen_code_page(const Options& options, doxpack::TextSource* source,
                                    const std::optional<format::StoredScreens>& screens) {
    if (options.code_page != "auto") {
        return options.code_page.empty()
                   ? format::kDefaultCodePage
                   : format::parse_code_page(options.code_page).value_or(format::kDefaultCodePage);
    }
    text::CharacterCounts counts;
    if (source != nullptr && !options.cp437) {
        std::string error;
        if (!doxpack::count_text_characters(*source, counts, error)) {
            failure(error);
            return std::nullopt;
        }
    }
    if (screens) {
        doxpack::count_screen_characters(*screens, options.brand, counts);
    }
    const int page = text::choose_code_page(counts);
    std::cerr << "code page " << page << "\n";
    return page;
}

// Whether the reader's screens area must be read and written: for screens
// of its own, or for a code page other than the PC's.
bool screens_needed(const Options& options) {
    return options.brand.screens_given() ||
           (!options.code_page.empty() && options.code_page != "437" &&
            format::parse_code_page(options.code_page) != format::kDefaultCodePage);
}

// Reads the program to work on, for the modes that start from one. extract_screens also passes a
// page's WebAssembly module through here, so a successful read does not yet mean an ELF file.
std::optional<std::string> read_viewer(const std::string& path) {
    std::string error;
    auto bytes = tools::read_reader(path, error);
    if (!bytes) {
        failure(error);
    }
    return bytes;
}

// Copies the bytes unchanged, with no change of encoding. Its signature matches the `layout`
// parameter of pack_text, where it stands for writing the block as it is.
std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A view, not a copy: it is valid while `text` lives and is not resized or assigned to. Do not
// keep the result of a call on a temporary string; it would point at freed memory once the
// statement ends.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Where the document of a reader lies, or nothing, said on stderr, when the
// file is no whole reader.
std::optional<format::ReaderDocument> locate_document(const std::string& viewer,
                                                      const std::string& image) {
    std::string error;
    const auto place = format::locate_document(as_bytes(image), error);
    if (!place) {
        failure(viewer + ": " + error);
    }
    return place;
}

// The offset of the one reserved screens area in a reader's bytes.
std::optional<std::size_t> locate_screens(const std::string& viewer, const std::string& image) {
    // `image` is either the bytes of an executable or the initial memory of a page's program. In
    // the second case the offset found is a memory address, not a place in the .wasm file.
    std::string error;
    const auto area = format::locate_screens_area(as_bytes(image), error);
    if (!area) {
        failure(viewer + ": " + error);
    }
    return area;
}

// The files a reader or page is made from besides the program, which its
// output must not overwrite.
std::vector<std::string> brand_inputs(const Options& options) {
    // The farewell is given as text on the command line and so has no file to protect. The program
    // itself is missing on purpose: pack_into adds its own path to this list.
    std::vector<std::string> inputs{options.text};
    for (const std::string* screen : {&options.brand.menu, &options.brand.closing}) {
        if (!screen->empty()) {
            inputs.push_back(*screen);
        }
    }
    return inputs;
}

// The screens area `area` with the screens the options give in place of
// its own; nothing when one of them has faults. Faults and warnings go to
// stderr, one line each.
std::optional<std::vector<std::uint8_t>> branded_area(const Options& options,
                                                      std::span<const std::uint8_t> area,
                                                      int code_page) {
    doxpack::ScreenReport report;
    doxpack::BrandOptions brand = options.brand;
    brand.ascii_punctuation = options.ascii_punctuation;
    brand.fold = options.fold;
    const auto screens =
        doxpack::replace_screens(format::read_screens_area(area), brand, report, code_page);
    for (const std::string& line : report.faults) {
        std::cerr << files::without_controls(line) << "\n";
    }
    for (const std::string& line : report.warnings) {
        std::cerr << files::without_controls(line) << "\n";
    }
    if (!screens) {
        return std::nullopt;
    }
    return format::build_screens_area(*screens);
}

// The screens area source the program build compiles in, from the three
// screens given.
int pack_screens_source(const Options& options) {
    if (!output_allowed(options.output, {options.brand.menu, options.brand.closing})) {
        return kStatusBadInput;
    }
    const auto code_page = chosen_code_page(options, nullptr, format::StoredScreens{});
    const auto area = code_page ? branded_area(options, format::build_screens_area({}), *code_page)
                                : std::nullopt;
    if (!area) {
        return kStatusBadInput;
    }
    return write_output(options.output, doxpack::screens_area_source(*area), files::creation_mode())
               ? 0
               : kStatusBadInput;
}

// The reader's screens as sources in the folder given with -o.
int extract_screens(const Options& options) {
    auto image = read_viewer(options.extract_screens);
    if (!image) {
        return kStatusBadInput;
    }
    // A page's program holds its screens in the initial memory its data
    // segments describe.
    if (image->starts_with(std::string_view("\0asm", 4))) {
        std::string error;
        const auto data = doxpack::web::read_module(as_bytes(*image), error);
        if (!data) {
            return failure(options.extract_screens + ": " + error);
        }
        const auto memory = doxpack::web::initial_memory(as_bytes(*image), *data);
        image->assign(memory.begin(), memory.end());
    }
    const auto area = locate_screens(options.extract_screens, *image);
    if (!area) {
        return kStatusBadInput;
    }
    const format::StoredScreens stored =
        format::read_screens_area(as_bytes(*image).subspan(*area, format::kScreensAreaBytes));
    std::string error;
    const std::optional<doxpack::ExtractedScreens> extracted =
        options.ansi ? doxpack::extract_screens_ansi(stored, error)
                     : doxpack::extract_screens(stored);
    if (!extracted) {
        return failure(options.extract_screens + ": " + error);
    }
    const doxpack::ExtractedScreens& screens = *extracted;
    std::vector<std::pair<const char*, const std::string*>> outputs = {
        {options.ansi ? doxpack::kMenuAnsiFile : doxpack::kMenuSourceFile, &screens.menu},
        {options.ansi ? doxpack::kClosingAnsiFile : doxpack::kClosingSourceFile, &screens.closing},
        {doxpack::kFarewellFile, &screens.farewell}};
    if (!screens.export_error.empty()) {
        outputs.emplace_back(doxpack::kExportErrorFile, &screens.export_error);
    }
    // A source already there may be an author's edits: without --force,
    // not one file is written when any of them would replace one.
    for (const auto& [name, bytes] : outputs) {
        const std::filesystem::path path = std::filesystem::path(options.output) / name;
        std::error_code missing;
        if (!options.force && std::filesystem::symlink_status(path, missing).type() !=
                                  std::filesystem::file_type::not_found) {
            return failure(files::shown_path(path.string()) +
                           " exists; give --force to replace it, or another folder with -o");
        }
    }
    std::error_code made;
    std::filesystem::create_directories(options.output, made);
    if (made) {
        return failure(files::shown_path(options.output) +
                       ": cannot create the folder: " + made.message());
    }
    for (const auto& [name, bytes] : outputs) {
        const std::string path = (std::filesystem::path(options.output) / name).string();
        if (!output_allowed(path, {options.extract_screens}) ||
            !write_output(path, *bytes, files::creation_mode())) {
            return kStatusBadInput;
        }
    }
    return 0;
}

// Text in, one block's bytes out, for the two modes that take only a text.
int pack_text(const Options& options, const doxpack::BlockLimit& limit,
              std::string (*layout)(const std::vector<std::uint8_t>& block)) {
    auto text = open_text(options);
    if (!text || !output_allowed(options.output, {options.text})) {
        return kStatusBadInput;
    }
    const auto code_page = chosen_code_page(options, &*text, {});
    // Within the limit of a block, the first pass keeps the lines.
    const auto scan = code_page ? load_text(options, *text, limit, *code_page) : std::nullopt;
    if (!scan) {
        return kStatusBadInput;
    }
    return write_output(options.output, layout(format::build_block(scan->block_lines.value())),
                        files::creation_mode())
               ? 0
               : kStatusBadInput;
}

int pack_block(const Options& options) {
    // The block is written by itself, so the limit is that of the block format and not the room
    // inside a reader.
    return pack_text(options, doxpack::kBlockLimit, as_text);
}

int pack_source(const Options& options) {
    // The source is compiled into the reader's reserved area, so the text must fit block 1 there,
    // as kReaderLimit demands. The lambda captures nothing, which lets it convert to the plain
    // function pointer pack_text takes.
    return pack_text(options, doxpack::kReaderLimit, [](const std::vector<std::uint8_t>& block) {
        return doxpack::area_source(block);
    });
}

// The reader with `lines` as its document: in block 1 when they fit there,
// exactly as the block has always been packed, with the extended document
// segment left as linked (or emptied again); otherwise in the extended
// document segment, with an empty block 1.
std::optional<std::string> place_document(const Options& options, std::string image,
                                          const format::ReaderDocument& place,
                                          const std::vector<std::string>& lines,
                                          std::span<const format::RowContinuation> wraps) {
    const bool fits_block = !doxpack::check_fits(lines, doxpack::kReaderLimit);
    const auto block = format::build_block(fits_block ? lines : std::vector<std::string>{},
                                           format::kAreaBlockBytes);
    std::copy(block.begin(), block.end(), image.begin() + static_cast<std::ptrdiff_t>(place.area));
    if (fits_block && !place.in_extended) {
        return image;
    }
    // An extended document of no lines is the header the program is linked
    // with.
    std::string error;
    // A long document records where its lines were wrapped, so that a
    // search finds what a wrap split; a block has no room for it.
    const auto document =
        fits_block ? format::build_extended({}) : format::build_extended(lines, wraps);
    const auto rewritten = format::replace_extended(as_bytes(image), document, error);
    if (!rewritten) {
        failure(options.into + ": " + error);
        return std::nullopt;
    }
    return as_text(*rewritten);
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
    const auto place = locate_document(options.into, *image);
    if (!place) {
        return kStatusBadInput;
    }
    if (const auto fault =
            format::check_executable(as_bytes(*image), place->area, format::kAreaBytes)) {
        return failure(options.into + ": this file is not a doxview reader (" + *fault + ")");
    }
    auto text = open_text(options);
    std::vector<std::string> inputs = brand_inputs(options);
    inputs.push_back(options.into);
    if (!text || !output_allowed(options.output, inputs)) {
        return kStatusBadInput;
    }
    std::optional<std::size_t> screens;
    if (screens_needed(options) || options.code_page == "auto") {
        screens = locate_screens(options.into, *image);
        if (!screens) {
            return kStatusBadInput;
        }
        if (const auto fault =
                format::check_executable(as_bytes(*image), *screens, format::kScreensAreaBytes)) {
            return failure(options.into + ": this file is not a doxview reader (" + *fault + ")");
        }
    }
    const auto stored = screens ? std::optional(format::read_screens_area(as_bytes(*image).subspan(
                                      *screens, format::kScreensAreaBytes)))
                                : std::nullopt;
    const auto chosen = chosen_code_page(options, &*text, stored);
    if (!chosen) {
        return kStatusBadInput;
    }
    const int code_page = *chosen;
    // A reader whose screens stay as they are keeps its area byte for byte.
    const bool rewrite =
        stored && (options.brand.screens_given() || stored->code_page != code_page);
    const auto screens_area =
        rewrite
            ? branded_area(options, as_bytes(*image).subspan(*screens, format::kScreensAreaBytes),
                           code_page)
            : std::optional<std::vector<std::uint8_t>>{};
    const auto scan = load_text(options, *text, doxpack::kExtendedLimit, code_page);
    if (!scan || (rewrite && !screens_area)) {
        return kStatusBadInput;
    }
    if (screens_area) {
        std::copy(screens_area->begin(), screens_area->end(),
                  image->begin() + static_cast<std::ptrdiff_t>(*screens));
    }
    // Left out as strip --strip-debug leaves them out: the symbol table
    // stays, and every area keeps its offset.
    if (!options.keep_debug) {
        if (auto stripped = format::strip_debug(as_bytes(*image))) {
            image->assign(stripped->begin(), stripped->end());
        }
    }
    const mode_t mode = status.st_mode & 07777;
    if (scan->block_lines) {
        const auto reader = place_document(options, std::move(*image), *place, *scan->block_lines,
                                           scan->parsed.continuations);
        if (!reader) {
            return kStatusBadInput;
        }
        return write_output(options.output, *reader, mode) ? 0 : kStatusBadInput;
    }
    // A long text: block 1 empty, the extended document converted again
    // and written between the parts of the program around it.
    const auto block = format::build_block({}, format::kAreaBlockBytes);
    std::copy(block.begin(), block.end(),
              image->begin() + static_cast<std::ptrdiff_t>(place->area));
    const std::size_t document = format::extended_length(scan->line_count, scan->text_bytes,
                                                         scan->parsed.continuations.size());
    std::string error;
    auto around = format::image_around_extended(as_bytes(*image), document, error);
    if (!around) {
        return failure(options.into + ": " + error);
    }
    image.reset();
    const auto as_view = [](const std::vector<std::uint8_t>& bytes) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    const bool written =
        write_streamed(options.output, around->before.size() + document + around->after.size(),
                       mode, [&](const doxpack::DocumentSink& sink) {
                           return sink(as_view(around->before)) &&
                                  write_document(options, code_page, *text, *scan, sink) &&
                                  sink(as_view(around->after));
                       });
    return written ? 0 : kStatusBadInput;
}

// Where the page's program holds its screens area, and the area it is to
// hold instead (nothing when a screen has faults).
struct PageScreens {
    std::uint32_t address = 0;
    format::StoredScreens stored;
    // Empty means the area was found but a screen given for it has faults. That differs from
    // having no PageScreens at all, which means the area was not found.
    std::optional<std::vector<std::uint8_t>> area;
};

// Where the page's program holds its screens and what they are; the area
// to put there is made once the code page is chosen.
std::optional<PageScreens> page_screens(const doxpack::web::Page& page) {
    const doxpack::web::PageFile& program = page.files[page.program];
    const auto memory = doxpack::web::initial_memory(as_bytes(program.bytes), page.data);
    const auto address =
        locate_screens(page.folder + "/" + program.name, std::string(memory.begin(), memory.end()));
    if (!address) {
        return std::nullopt;
    }
    return PageScreens{
        static_cast<std::uint32_t>(*address),
        format::read_screens_area(std::span(memory).subspan(*address, format::kScreensAreaBytes)),
        std::nullopt};
}

// The page with its screens, title and language: the program's screens area
// rewritten, index.html naming the title and language.
bool brand_page(const Options& options, const std::optional<std::string>& title_line,
                const std::optional<PageScreens>& screens, doxpack::web::Page& page,
                std::string& error) {
    if (screens) {
        doxpack::web::PageFile& program = page.files[page.program];
        const auto module =
            doxpack::web::replace_memory(as_bytes(program.bytes), page.data, screens->address,
                                         format::kScreensAreaBytes, *screens->area, error);
        if (!module) {
            error = program.name + ": " + error;
            return false;
        }
        program.bytes.assign(module->begin(), module->end());
        auto data = doxpack::web::read_module(as_bytes(program.bytes), error);
        if (!data) {
            error = program.name + ": " + error;
            return false;
        }
        page.data = std::move(*data);
    }
    std::string& html = page.files[doxpack::web::kPageFileIndex].bytes;
    const auto branded = doxpack::brand_page(
        html,
        options.brand.title.value_or(doxpack::page_title(title_line ? std::vector{*title_line}
                                                                    : std::vector<std::string>{})),
        options.brand.lang.empty() ? "en" : options.brand.lang, error);
    if (!branded) {
        error = page.folder + "/" + doxpack::web::kIndexFile + ": " + error;
        return false;
    }
    html = *branded;
    return true;
}

int pack_web(const Options& options) {
    std::string error;
    auto page = doxpack::web::read_page(options.bundle, error);
    if (!page) {
        return failure(error);
    }
    auto text = open_text(options);
    if (!text) {
        return kStatusBadInput;
    }
    const bool read_screens = screens_needed(options) || options.code_page == "auto";
    auto screens = read_screens ? page_screens(*page) : std::optional<PageScreens>{};
    if (read_screens && !screens) {
        return kStatusBadInput;
    }
    const auto chosen =
        chosen_code_page(options, &*text, screens ? std::optional(screens->stored) : std::nullopt);
    if (!chosen) {
        return kStatusBadInput;
    }
    const int code_page = *chosen;
    if (screens && !options.brand.screens_given() && screens->stored.code_page == code_page) {
        screens.reset();  // the page's screens stay as they are
    }
    if (screens) {
        screens->area =
            branded_area(options, format::build_screens_area(screens->stored), code_page);
    }
    const auto scan = load_text(options, *text, doxpack::kExtendedLimit, code_page);
    if (!scan || (screens && !screens->area)) {
        return kStatusBadInput;
    }
    if (!brand_page(options, scan->title_line, screens, *page, error) ||
        !doxpack::give_page_code_page(*page, code_page, error) ||
        !doxpack::give_page_glyphs(*page, code_page, error)) {
        return failure(error);
    }
    // In block 1 of the page's program when the lines fit there, otherwise
    // as an extended document the page fetches beside it.
    bool written = false;
    if (scan->block_lines && !doxpack::check_fits(*scan->block_lines, doxpack::kReaderLimit)) {
        written = doxpack::web::write_page(
            *page, format::build_block(*scan->block_lines, format::kAreaBlockBytes), options.output,
            brand_inputs(options), error);
    } else {
        // Made from the text again, without a list of its lines.
        std::vector<std::uint8_t> document;
        document.reserve(format::extended_length(scan->line_count, scan->text_bytes,
                                                 scan->parsed.continuations.size()));
        if (!write_document(options, code_page, *text, *scan, [&document](std::string_view bytes) {
                document.insert(document.end(), bytes.begin(), bytes.end());
                return true;
            })) {
            return kStatusBadInput;
        }
        const format::FetchedDocument fetched{static_cast<std::uint32_t>(document.size()),
                                              doxpack::web::sha256(document)};
        written =
            doxpack::web::write_page(*page, format::fetched_block(fetched, format::kAreaBlockBytes),
                                     options.output, brand_inputs(options), error, document);
    }
    return written ? 0 : failure(error);
}

int extract(const Options& options) {
    const auto image = read_viewer(options.extract);
    if (!image) {
        return kStatusBadInput;
    }
    const auto place = locate_document(options.extract, *image);
    if (!place) {
        return kStatusBadInput;
    }
    const std::string output = options.output.empty() ? "-" : options.output;
    if (!output_allowed(output, {options.extract})) {
        return kStatusBadInput;
    }
    // The packer fills block 1 and nothing else, or the extended document
    // segment: a document that reaches further was not made by it.
    const auto block = format::read_document(as_bytes(*image), *place);
    if (block.error) {
        return failure(options.extract + ": the document inside is damaged: " + *block.error);
    }
    std::string text;
    if (options.cp437) {
        for (const std::string& line : block.lines) {
            text += line + "\n";
        }
    } else {
        // The lines are in the reader's code page, which its screens area
        // records; a reader without one is 437.
        const auto bytes = as_bytes(*image);
        const auto areas = format::find_screens_areas(bytes);
        const int code_page =
            areas.size() == 1
                ? format::read_screens_area(bytes.subspan(areas.front(), format::kScreensAreaBytes))
                      .code_page
                : format::kDefaultCodePage;
        text = text::lines_to_utf8(block.lines, code_page);
    }
    return write_output(output, text, files::creation_mode()) ? 0 : kStatusBadInput;
}

// Reads the command line into `options`; the exit status when that already
// ends the run: help or the version shown, or a usage error.
std::optional<int> parse_arguments(const std::vector<std::string>& arguments, Options& options) {
    bool help = false;
    bool version = false;
    doxpack::BrandOptions& brand = options.brand;
    constexpr char kScreen[] = "a screen (a screen source, a crunched image or ANSI art)";
    const command_line::Option table[] = {
        command_line::final_flag({"help", 'h'}, help),
        command_line::final_flag({"version", 'V'}, version),
        command_line::text({"output", 'o'}, options.output, "a file name"),
        command_line::flag("cp437", options.cp437),
        command_line::flag("ascii-punctuation", options.ascii_punctuation),
        command_line::flag("fold", options.fold),
        command_line::flag("replace", options.replace),
        command_line::text("codepage", options.code_page,
                           "a code page (437, 866, cp852 ...) or auto"),
        command_line::flag("wrap", options.wrap),
        command_line::flag("cpp", options.cpp),
        command_line::text("into", options.into, "the doxview executable to start from"),
        command_line::flag("web", options.web),
        command_line::text("bundle", options.bundle, "the folder of a browser build"),
        command_line::text("extract", options.extract, "a doxview executable"),
        command_line::text("extract-screens", options.extract_screens, "a doxview executable"),
        command_line::flag("screens-cpp", options.screens_cpp),
        command_line::flag("ansi", options.ansi),
        command_line::flag("keep-debug", options.keep_debug),
        command_line::flag("force", options.force),
        command_line::text("menu", brand.menu, kScreen),
        command_line::text("closing", brand.closing, kScreen),
        command_line::text("farewell", brand.farewell, "the text of the farewell line"),
        command_line::text("export-error", brand.export_error,
                           "the line the reader ends with when ASCII.DOX cannot be written"),
        command_line::text("title", brand.title, "the title of the page"),
        command_line::text("lang", brand.lang, "a language tag (en, de, pt-BR ...)"),
    };
    const auto operand = [&options](const std::string& argument,
                                    bool) -> std::optional<std::string> {
        if (!options.text.empty()) {
            return "one text file only (" + options.text + ", " + argument + ")";
        }
        options.text = argument;
        return std::nullopt;
    };
    if (const auto refusal = command_line::read(arguments, table, operand)) {
        return usage_error(*refusal);
    }
    if (help) {
        std::cout << kUsage;
        return tools::finish_output("doxpack", 0);
    }
    if (version) {
        std::cout << "doxpack " << doxview_version() << "\n";
        return tools::finish_output("doxpack", 0);
    }
    return std::nullopt;
}

// A usage error for options that do not go together or a mode that lacks
// its text or output; nothing when the options make sense.
// The usage errors of the screen and page options and of the two modes
// that handle only screens.
std::optional<int> refuse_brand_combination(const Options& options) {
    const doxpack::BrandOptions& brand = options.brand;
    if (brand.screens_given() && options.into.empty() && !options.web && !options.screens_cpp) {
        return usage_error(
            "--menu, --closing, --farewell and --export-error go with --into or --web");
    }
    if ((brand.title || !brand.lang.empty()) && !options.web) {
        return usage_error("--title and --lang go with --web");
    }
    if (brand.title && !doxpack::is_page_title(*brand.title)) {
        return usage_error(
            "--title takes one line of text, not blank and without control characters, "
            "direction overrides or isolates");
    }
    if (!brand.lang.empty() && !doxpack::is_language_tag(brand.lang)) {
        return usage_error("--lang takes a language tag such as en, de or pt-BR, not " +
                           brand.lang);
    }
    if (options.screens_cpp || !options.extract_screens.empty()) {
        if (!options.text.empty()) {
            return usage_error(
                std::string(options.screens_cpp ? "--screens-cpp" : "--extract-screens") +
                " takes no text file");
        }
        if (options.output.empty()) {
            return usage_error(options.screens_cpp ? "no output file given (-o)"
                                                   : "no output folder given (-o DIR)");
        }
    }
    if (options.screens_cpp && (brand.menu.empty() || brand.closing.empty() || !brand.farewell)) {
        return usage_error("--screens-cpp needs --menu, --closing and --farewell");
    }
    if (options.keep_debug && options.into.empty()) {
        return usage_error("--keep-debug goes with --into");
    }
    if (options.ansi && options.extract_screens.empty()) {
        return usage_error("--ansi goes with --extract-screens");
    }
    if (!options.extract_screens.empty() && options.output == "-") {
        return usage_error("--extract-screens writes three files into a folder, not to -");
    }
    if (options.force && options.extract_screens.empty()) {
        return usage_error("--force goes with --extract-screens");
    }
    return std::nullopt;
}

std::optional<int> refuse_combination(const Options& options) {
    const int modes = !options.into.empty() + !options.extract.empty() + options.cpp + options.web +
                      !options.extract_screens.empty() + options.screens_cpp;
    if (modes > 1) {
        return usage_error(
            "--into, --extract, --web, --cpp, --extract-screens and --screens-cpp do not go "
            "together");
    }
    if (const auto refusal = refuse_brand_combination(options)) {
        return refusal;
    }
    if (!options.code_page.empty() && options.code_page != "auto" &&
        !format::parse_code_page(options.code_page)) {
        return usage_error("--codepage takes auto or one of " + format::code_page_list() +
                           ", not " + options.code_page);
    }
    if (!options.code_page.empty() && !options.extract_screens.empty()) {
        return usage_error("--codepage is for packing; --extract-screens writes the reader's own");
    }
    if (options.screens_cpp || !options.extract_screens.empty()) {
        return std::nullopt;
    }
    if (!options.code_page.empty() && !options.extract.empty()) {
        return usage_error("--codepage is for packing; --extract reads the reader's own");
    }
    if (options.cp437 && !options.code_page.empty() &&
        format::parse_code_page(options.code_page) != format::kDefaultCodePage) {
        return usage_error("--cp437 takes code page 437 bytes; it goes with no other --codepage");
    }
    if (options.replace && (options.cp437 || !options.extract.empty())) {
        return usage_error("--replace is for packing UTF-8 text");
    }
    if (!options.bundle.empty() && !options.web) {
        return usage_error("--bundle goes with --web");
    }
    if (options.ascii_punctuation && (options.cp437 || !options.extract.empty())) {
        return usage_error("--ascii-punctuation is for packing UTF-8 text");
    }
    if (options.fold && (options.cp437 || !options.extract.empty())) {
        return usage_error("--fold is for packing UTF-8 text");
    }
    if (options.wrap && !options.extract.empty()) {
        return usage_error("--wrap is for packing a text");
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
    // refuse_combination has let at most one mode through, so the order of these tests has no
    // effect. With none set, the text is packed into a bare block.
    if (!options.extract_screens.empty()) {
        return extract_screens(options);
    }
    if (options.screens_cpp) {
        return pack_screens_source(options);
    }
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

// The try covers the whole body of main, so an exception from any mode becomes one line on stderr
// and status 1.
int main(int argc, char** argv) try {
    Options options;
    // The test asks whether a status is there, not whether it is zero: help and version end the
    // run with a status of 0. The braces build the argument list from a pointer range that leaves
    // out the program's name.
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
