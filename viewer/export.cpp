#include "viewer/export.h"

#include <sys/types.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "console/console.h"
#include "files/files.h"
#include "screen/saved.h"
#include "screen/window.h"

namespace viewer {

WriteFunction g_export_write = nullptr;
AllocateFunction g_export_allocate = nullptr;

namespace {

constexpr const char* kFileName = "ASCII.DOX";
// How many bytes of the file are handed to the writer at a time.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Ends the program the way an unwritable file does, saying what failed.
[[noreturn]] void fail(files::AtomicFileWriter& writer, const char* what, int error) {
    writer.discard();
    const std::string message =
        std::string("ERROR: ") + what + " ASCII.DOX: " + std::strerror(error);
    screen::fatal_error(message.c_str());
}

void white_on_black(const char* text, std::int16_t column, std::int16_t row) {
    screen::write_text_coloured(screen::g_full_screen, text, column, row, 15, 0);
}

}  // namespace

std::uint8_t export_document(const Document& document, const char* failure_line) {
    files::AtomicFileWriter writer;
    if (const auto refusal = files::open_replacement(kFileName, writer)) {
        // The program's own message on standard output, the reason on
        // standard error.
        console::print_stderr(("doxview: " + *refusal + "\n").c_str());
        screen::fatal_error(failure_line);
    }
    console::clear_screen();
    white_on_black("Creating ASCII DoX... ", 1, 1);

    // Each line's bytes, in the reader's code page, then carriage return and line feed:
    // the file is a DOS text file whatever system writes it. Its size is
    // known before a byte is written, so the space is reserved first and the
    // lines then go out in pieces of a fixed size, however long the
    // document is.
    off_t size = 0;
    for (LineNumber line = 0; line < document.line_count; ++line) {
        size += static_cast<off_t>(document.line_length(line) + 2);
    }
    bool written = writer.reserve(size, g_export_allocate);
    std::string piece;
    piece.reserve(kPieceBytes + console::kColumns + 2);
    for (LineNumber line = 0; written && line < document.line_count; ++line) {
        piece += document.line(line);
        piece += "\r\n";
        if (piece.size() >= kPieceBytes) {
            written = writer.write(piece, g_export_write);
            piece.clear();
        }
    }
    if (!written || !writer.write(piece, g_export_write) || !writer.commit(g_export_allocate)) {
        const bool replacing = writer.failed_step() == files::AtomicFileWriter::Step::kReplace;
        fail(writer, replacing ? "cannot replace" : "cannot write", writer.error_number());
    }

    white_on_black("All Done!", 23, 1);
    white_on_black("ASCII.DOX Created in current directory.", 1, 2);
    white_on_black("[ Press any key to continue ]", 1, 4);
    return console::read_key();
}

}  // namespace viewer
