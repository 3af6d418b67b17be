#include "tools/doxshot/command_line.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "app/main_sequence.h"
#include "command_line/parser.h"
#include "console/console.h"
#include "console/terminal/renderer.h"
#include "console/virtual/virtual_console.h"
#include "files/files.h"
#include "format/ansi_art.h"
#include "format/document_area.h"
#include "format/document_block.h"
#include "format/executable.h"
#include "format/extended_document.h"
#include "format/screens_area.h"
#include "pixels/vga.h"
#include "tools/common/tool_io.h"
#include "tools/doxcrunch/screen_file.h"
#include "tools/doxshot/keys.h"
#include "tools/doxshot/png.h"
#include "tools/doxshot/script_console.h"
#include "version/version.h"
#include "viewer/document.h"

namespace doxshot {

namespace {

constexpr int kStatusFile = 1;
constexpr int kStatusUsage = command_line::kStatusUsage;
// kUsage spells this limit out as 1-16, so the two change together. At 16 a 640x400 screen becomes
// 10240x6400 pixels, about 197 MB at three bytes a pixel.
constexpr int kMaxScale = 16;

constexpr char kUsage[] =
    "Usage: doxshot [--keys KEYS] [--reader PATH] [options] -o FILE.png\n"
    "       doxshot --screen FILE [options] -o FILE.png\n"
    "       doxshot --help | --version\n"
    "Runs doxview on a virtual screen, types KEYS and writes a picture of the\n"
    "screen as it stands when the keys run out (or the program ends): 640x400\n"
    "pixels, as the PC's VGA text mode draws it.\n"
    "\n"
    "KEYS is a list of words: Enter Esc Space Tab Backspace Up Down Left Right\n"
    "PgUp PgDn Home End Ins Del F1-F12, a single character, wheel-up and\n"
    "wheel-down for the mouse wheel, and text:CHARACTERS to type printable\n"
    "ASCII one key at a time; a word but text may end in *N to repeat it, as\n"
    "in Down*3.\n"
    "\n"
    "Options:\n"
    "  --keys KEYS       the keys to type (may be given more than once)\n"
    "  --reader PATH     run the document inside this doxview executable\n"
    "  --screen FILE     draw the screen in FILE (a screen source, a crunched\n"
    "                    image, or ANSI art: .ANS, .BIN, .XB) on a cleared\n"
    "                    screen, without running the program\n"
    "  -o, --output FILE the picture to write; \"-\" is standard output\n"
    "  --every           one picture per key: FILE-01.png, FILE-02.png, ...\n"
    "  --scale N         each pixel N x N (1-16)\n"
    "  --nine            9-pixel-wide cells (720x400)\n"
    "  --blink-off       blinking characters in their hidden phase\n"
    "  --ansi            write the screen as ANSI text with UTF-8 glyphs\n"
    "  -h, --help        show this help\n"
    "  -V, --version     show the version\n"
    "\n"
    "Exit status: 0, 1 when a file cannot be read or written, 2 for a bad\n"
    "command line. A file is either written whole or not at all.\n";

struct Options {
    std::string keys;
    std::string reader;
    std::string screen;
    // Empty only when help or the version was asked for; parse_options refuses a picture without
    // it.
    std::string output;
    bool every = false;
    // Takes the place of the PNG, so nine, blink_off and scale have no effect with it.
    bool ansi = false;
    bool nine = false;
    bool blink_off = false;
    int scale = 1;
};

struct Failure {
    int status;
    std::string message;
    // The message names its file itself (a screen file's faults).
    bool named = true;
};

// What the command line asks besides a picture.
enum class Answer { kPicture, kHelp, kVersion };

Options parse_options(const std::vector<std::string>& arguments, Answer& answer) {
    Options options;
    bool help = false;
    bool version = false;
    const auto scale = [&options](const std::string& text) -> std::optional<std::string> {
        const auto [end, fault] =
            std::from_chars(text.data(), text.data() + text.size(), options.scale);
        if (fault != std::errc() || end != text.data() + text.size() || options.scale < 1 ||
            options.scale > kMaxScale) {
            return "--scale takes a whole number from 1 to " + std::to_string(kMaxScale);
        }
        return std::nullopt;
    };
    const command_line::Option table[] = {
        command_line::final_flag({"help", 'h'}, help),
        command_line::final_flag({"version", 'V'}, version),
        command_line::with_value("keys", "a value",
                                 [&options](const std::string& keys) -> std::optional<std::string> {
                                     options.keys += " " + keys;
                                     return std::nullopt;
                                 }),
        command_line::text("reader", options.reader),
        command_line::text("screen", options.screen),
        command_line::text({"output", 'o'}, options.output),
        command_line::flag("every", options.every),
        command_line::with_value("scale", "a value", scale),
        command_line::flag("nine", options.nine),
        command_line::flag("blink-off", options.blink_off),
        command_line::flag("ansi", options.ansi),
    };
    const auto operand = [](const std::string& argument, bool) -> std::optional<std::string> {
        return "unexpected argument '" + argument + "'";
    };
    if (const auto refusal = command_line::read(arguments, table, operand)) {
        throw Failure{kStatusUsage, *refusal};
    }
    answer = help ? Answer::kHelp : version ? Answer::kVersion : Answer::kPicture;
    if (answer == Answer::kPicture && options.output.empty()) {
        throw Failure{kStatusUsage, "no output file: give -o FILE"};
    }
    if (answer == Answer::kPicture && !options.screen.empty() &&
        (!options.keys.empty() || !options.reader.empty() || options.every)) {
        throw Failure{kStatusUsage,
                      "--screen draws one file: it takes no --keys, --reader or --every"};
    }
    if (answer == Answer::kPicture && options.every && options.output == "-") {
        throw Failure{kStatusUsage, "--every writes one file per key: -o - is one stream"};
    }
    // FILE-01.png and the rest take their names from FILE; a folder would
    // get files named only by their numbers.
    const std::string last_part = std::filesystem::path(options.output).filename().string();
    if (answer == Answer::kPicture && options.every &&
        (last_part.empty() || last_part == "." || last_part == "..")) {
        throw Failure{kStatusUsage, "--every names its pictures after -o FILE; " + options.output +
                                        " names no file"};
    }
    return options;
}

// Another reader's document and screens, copied out of its file and kept
// for the run: the program shows them in place of its own.
struct LoadedReader {
    std::vector<std::uint8_t> document_bytes;  // the extended document, or block 1 and after
    std::vector<std::uint8_t> screens;         // its screens area, or empty
    viewer::Document document;
};

// The reader at `path`, checked as doxpack --extract checks it; its
// screens too when it carries them (a reader made before readers carried
// screens shows the built-in ones).
void load_reader(const std::string& path, LoadedReader& reader) {
    std::string error;
    const std::optional<std::string> file = tools::read_reader(path, error);
    if (!file) {
        throw Failure{kStatusFile, error};
    }
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(file->data()),
                                              file->size());
    const auto place = format::locate_document(image, error);
    if (!place) {
        throw Failure{kStatusFile, path + ": " + error};
    }
    const format::DocumentLines lines = format::read_document(image, *place);
    if (lines.error) {
        throw Failure{kStatusFile, path + ": the document inside is damaged: " + *lines.error};
    }
    if (place->in_extended) {
        const auto segment = image.subspan(place->extended.offset, place->extended.size);
        const auto document = segment.first(format::extended_document_bytes(segment.data()));
        reader.document_bytes.assign(document.begin(), document.end());
        reader.document = viewer::document_extended(reader.document_bytes.data());
    } else {
        // The block's 16-bit offsets reach 64 KiB from its start, as far as
        // the area the program reads it in.
        const auto area = image.subspan(place->area, format::kAreaBytes);
        reader.document_bytes.assign(area.begin(), area.end());
        reader.document_bytes.resize(std::max(format::kAreaBytes, format::kAddressableBytes), 0);
        reader.document = viewer::document_startup(reader.document_bytes.data());
    }
    const auto screens = format::find_screens_areas(image);
    if (screens.size() == 1) {
        const auto area = image.subspan(screens.front(), format::kScreensAreaBytes);
        reader.screens.assign(area.begin(), area.end());
    }
}

// A fresh folder to run in, left and removed again at the end of the scope.
class ScratchFolder {
  public:
    // Under TMPDIR, or /tmp, as mktemp makes its folders; a TMPDIR that names
    // no folder is reported like any other failure, never thrown past main.
    ScratchFolder() {
        std::error_code error;
        start_ = std::filesystem::current_path(error);
        if (error) {
            throw Failure{kStatusFile, "cannot find the current folder: " + error.message()};
        }
        const char* temporary = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        const std::string parent = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
        std::string pattern = (std::filesystem::path(parent) / "doxshot.XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so it needs the string's own buffer, and
        // `pattern` then holds the real path.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw Failure{kStatusFile, "cannot make a scratch folder in " + parent + ": " +
                                           std::strerror(errno)};
        }
        folder_ = pattern;
        std::filesystem::current_path(folder_, error);
        if (error) {
            // The destructor does not run when a constructor throws, so the new folder is removed
            // here. The reason is saved first because remove() reuses `error`.
            const std::string reason = error.message();
            std::filesystem::remove(folder_, error);
            throw Failure{kStatusFile,
                          "cannot enter the scratch folder " + folder_.string() + ": " + reason};
        }
    }
    // A copy going out of scope would leave and delete the folder while the first object still
    // needs it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        // Going back comes first: with a relative TMPDIR, folder_ is relative to start_ and names
        // the right folder only from there. Errors are dropped, since a destructor must not throw.
        std::filesystem::current_path(start_, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::filesystem::path start_;
    std::filesystem::path folder_;
};

// A screen file drawn on a screen cleared to spaces in light grey on
// black, as the program clears it before it draws its menu; the file's
// faults are the failure, one line each.
Screen draw_screen_file(const std::string& path) {
    constexpr std::size_t kMaxScreenFileBytes = std::size_t{1} << 20;
    std::string error;
    const std::optional<std::string> bytes = files::read_limited(
        path, kMaxScreenFileBytes, "over 1 MiB; a screen is a few tens of kilobytes", error);
    if (!bytes) {
        throw Failure{kStatusFile, error};
    }
    // Code page 437, the reader's.
    const doxcrunch::ScreenFile file =
        doxcrunch::read_screen_file(*bytes, path, format::kCodePage437);
    if (!file.image) {
        std::string faults;
        for (const std::string& fault : file.faults) {
            faults += (faults.empty() ? "" : "\n") + files::without_controls(fault);
        }
        throw Failure{kStatusFile, faults, false};
    }
    Screen screen{};
    for (std::size_t cell = 0; cell < console::kCells; ++cell) {
        const format::Cell& image = file.image->cells[cell];
        screen[2 * cell] = image.written ? image.character : ' ';
        screen[2 * cell + 1] = image.written ? image.attribute : 0x07;
    }
    return screen;
}

struct Run {
    std::vector<Screen> screens;
    std::size_t inputs_left = 0;
    int exit_status = 0;
    std::string output;  // what the program wrote to standard output
};

// Runs the main sequence with the inputs in a scratch folder (the export
// writes its file into the current one) and returns the screens it left:
// one per input with `every`, else only the last.
Run run_program(std::vector<Input> inputs, bool every, const app::ProgramStart& start) {
    const ScratchFolder scratch;
    ScriptConsole machine(std::move(inputs), every);
    console::install_backend(&machine);
    console::install_printer(&machine);
    Run run;
    try {
        run.exit_status = app::run_program(start);
    } catch (const InputsUsedUp&) {
    } catch (const console::ProcessEnded& ended) {
        run.exit_status = ended.status;
    } catch (const console::InputExhausted&) {
    }
    machine.record();
    run.inputs_left = machine.inputs_left();
    run.output = machine.stdout_bytes;
    for (const console::ScreenSnapshot& snapshot : machine.snapshots) {
        run.screens.push_back(snapshot.cells);
    }
    return run;
}

// The whole file or none: written beside the path and renamed over it. The
// rename would put the picture in place of a device, FIFO or directory (as
// root even /dev/null), or of the reader it shows, so those are refused.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                const std::vector<std::string>& inputs) {
    if (const auto refusal = files::refuse_output(path, inputs)) {
        throw Failure{kStatusFile, *refusal};
    }
    std::string error;
    if (!files::write_file_atomically(path,
                                      {reinterpret_cast<const char*>(bytes.data()), bytes.size()},
                                      files::creation_mode(), error)) {
        throw Failure{kStatusFile, error};
    }
}

// FILE.png with --every: FILE-01.png, FILE-02.png, ... numbered to the
// width of the count.
std::string numbered(const std::string& path, std::size_t number, std::size_t count) {
    const std::filesystem::path target(path);
    std::string digits = std::to_string(number);
    // At least two digits, more when the count needs them: number 7 of 120 becomes "007", and 3 of
    // 5 becomes "03". `number` must not exceed `count`, or the unsigned subtraction below could
    // wrap.
    const std::size_t width = std::max<std::size_t>(2, std::to_string(count).size());
    digits.insert(0, width - digits.size(), '0');
    std::filesystem::path name = target;
    // Only the last extension is split off: "a.b.png" gives "a.b-01.png", and a name without one,
    // "shot", gives "shot-01".
    name.replace_filename(target.stem().string() + "-" + digits + target.extension().string());
    return name.string();
}

std::vector<std::uint8_t> picture_bytes(const Screen& screen, const Options& options) {
    if (options.ansi) {
        console::RenderOptions text_options;
        text_options.truecolor = true;
        text_options.code_page = console::state().code_page;
        const std::string text = console::render_text_screen(screen.data(), text_options);
        return {text.begin(), text.end()};
    }
    const pixels::CellWidth width =
        options.nine ? pixels::CellWidth::kNine : pixels::CellWidth::kEight;
    Picture picture;
    picture.width = pixels::screen_pixels(width);
    picture.height = pixels::kHeight;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * pixels::kHeight * 3);
    pixels::render_screen(screen.data(),
                          options.blink_off ? pixels::BlinkPhase::kOff : pixels::BlinkPhase::kOn,
                          picture.rgb.data(), width, console::state().code_page);
    std::string error;
    std::vector<std::uint8_t> png = encode_png(scaled(picture, options.scale), error);
    if (png.empty()) {
        throw Failure{kStatusFile, "cannot make the PNG: " + error};
    }
    return png;
}

}  // namespace

int run_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& error) {
    std::vector<std::string> written;
    try {
        Answer answer = Answer::kPicture;
        const Options options = parse_options(arguments, answer);
        if (answer == Answer::kHelp) {
            out << kUsage;
            return 0;
        }
        if (answer == Answer::kVersion) {
            out << "doxshot " << doxview_version() << "\n";
            return 0;
        }
        std::string key_error;
        std::vector<Input> inputs = parse_keys(options.keys, key_error);
        if (!key_error.empty()) {
            throw Failure{kStatusUsage, "--keys: " + key_error};
        }
        std::vector<std::string> inputs_read;
        if (!options.screen.empty()) {
            const Screen screen = draw_screen_file(options.screen);
            const std::vector<std::uint8_t> bytes = picture_bytes(screen, options);
            if (options.output == "-") {
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
                out.flush();
                if (!out) {
                    throw Failure{kStatusFile, "cannot write to standard output"};
                }
                return 0;
            }
            write_file(options.output, bytes, {options.screen});
            return 0;
        }
        LoadedReader reader;
        app::ProgramStart start;
        if (!options.reader.empty()) {
            load_reader(options.reader, reader);
            inputs_read.push_back(options.reader);
            start.document = &reader.document;
            start.screens_area = reader.screens.empty() ? nullptr : reader.screens.data();
        }
        const std::size_t input_count = inputs.size();
        const Run run = run_program(std::move(inputs), options.every, start);
        const std::vector<Screen>& screens = run.screens;
        // Notes, not faults: the picture is still the screen as it stands.
        if (run.exit_status != 0) {
            error << "doxshot: the program ended with status " << run.exit_status << ": "
                  << run.output << "\n";
        }
        if (run.inputs_left > 0) {
            error << "doxshot: the program ended with " << run.inputs_left << " of " << input_count
                  << " keys not read\n";
        }
        if (!options.every && options.output == "-") {
            const std::vector<std::uint8_t> bytes = picture_bytes(screens.back(), options);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            out.flush();
            if (!out) {
                throw Failure{kStatusFile, "cannot write to standard output"};
            }
            return 0;
        }
        if (!options.every) {
            write_file(options.output, picture_bytes(screens.back(), options), inputs_read);
            return 0;
        }
        for (std::size_t k = 0; k < screens.size(); ++k) {
            const std::string path = numbered(options.output, k + 1, screens.size());
            write_file(path, picture_bytes(screens[k], options), inputs_read);
            written.push_back(path);
        }
        return 0;
    } catch (const Failure& failure) {
        // A run that fails part-way leaves none of its pictures behind.
        for (const std::string& path : written) {
            std::remove(path.c_str());
        }
        if (failure.status == kStatusUsage) {
            error << command_line::usage_error("doxshot", files::without_controls(failure.message));
        } else {
            // A screen file's faults are each made safe to show already.
            error << (failure.named ? "doxshot: " + files::without_controls(failure.message)
                                    : failure.message)
                  << "\n";
        }
        return failure.status;
    } catch (const std::exception& fault) {
        // Nothing else is expected to throw but running out of memory;
        // whatever it is, the run ends with one line, not an abort.
        for (const std::string& path : written) {
            std::remove(path.c_str());
        }
        error << "doxshot: cannot go on: " << fault.what() << "\n";
        return kStatusFile;
    }
}

}  // namespace doxshot
