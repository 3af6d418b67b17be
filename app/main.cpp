#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/document_area.h"
#include "app/main_sequence.h"
#include "app/screens_area.h"
#include "console/console.h"
#include "console/printer_port.h"
#include "console/terminal/terminal_console.h"
#include "cups/printer.h"
#include "files/files.h"
#include "text/text_file.h"
#include "viewer/document.h"

namespace {

constexpr int kStatusTrouble = 1;

// Prints the answer to a command line that does not run the reader. A help
// text that could not be written (a full disk, a closed pipe) is a failure,
// not a silent success.
int print_answer(const app::CommandLineAnswer& answer) {
    std::fputs(answer.error.c_str(), stderr);
    if (std::fputs(answer.output.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "doxview: cannot write to standard output: %s\n",
                     std::strerror(errno));
        return kStatusTrouble;
    }
    return answer.status;
}

}  // namespace

int main(int argc, char** argv) {
    const app::CommandLineAnswer answer =
        app::read_command_line(std::vector<std::string>(argv + 1, argv + argc),
                               app::program_name(argv[0], app::screens_are_stock()));
    if (!answer.run_reader) {
        return print_answer(answer);
    }
    // A reader whose file lost part of its document would die of a bus
    // error at the first read of it; it says so instead, on a terminal left
    // as it was.
    if (const auto fault = app::check_program_file()) {
        std::fprintf(stderr, "doxview: %s\n", fault->c_str());
        return kStatusTrouble;
    }
    std::string error;
    // A text file is read whole and converted before the terminal is taken,
    // so that a file that cannot be shown is one line on a terminal left as
    // it was, and a file that changes or shrinks afterwards cannot touch
    // what is shown.
    std::optional<text::TextFile> file;
    if (!answer.file.empty()) {
        if (!answer.encoding.empty() && !text::known_encoding(answer.encoding)) {
            std::fprintf(stderr,
                         "doxview: --encoding: iconv does not know %s (iconv -l lists what "
                         "it knows)\n",
                         answer.encoding.c_str());
            return app::kStatusUsage;
        }
        file = text::read_text_file(answer.file, error, {answer.encoding, answer.code_page});
        if (!file) {
            std::fprintf(stderr, "doxview: %s\n", files::without_controls(error).c_str());
            return kStatusTrouble;
        }
    }
    console::Backend* terminal = console::open_terminal_console(error);
    if (terminal == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kStatusTrouble;
    }
    console::install_backend(terminal);
    console::install_printer(cups::open_printer());
    app::ProgramStart start;
    start.view_only = answer.view_only;
    start.first_line = answer.first_line;
    viewer::Document document;
    if (file) {
        const text::ParsedText& lines = file->parsed;
        document =
            viewer::document_from_table(lines.text.data(), lines.text.size(), lines.starts.data(),
                                        static_cast<viewer::LineNumber>(lines.line_count()));
        start.document = &document;
        start.code_page = file->code_page;
    }
    const int status = app::run_program(start);
    // The backend writes this once the terminal is given back.
    if (file) {
        console::print_stderr(text::change_summary(*file).c_str());
    }
    console::end_process(status);
}
