/*
 * Builds the inputs that console, viewer and text tests need, and reads back what the program left
 * on a virtual screen. Free functions make key, terminal and document strings or read files; the
 * ConsoleTest fixture holds the machine, the windows and the document a test acts on. SetUp
 * installs the machine before the test body runs, and load_document or load_line_table then sets
 * the document over buffers the fixture owns. The screen comes back as glyph text, hex attributes
 * or raw bytes, so that a test can compare plain strings.
 */
#include "tests/support/fixture.h"

#include "files/files.h"
#include "format/screen_image.h"
#include "tools/doxcrunch/screen_source.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/program_state.h"
#include "console/terminal/key_decoder.h"
#include "console/virtual/screen_recorder.h"
#include "format/cp437.h"
#include "screen/window.h"
#include "tools/doxpack/packer.h"
#include "viewer/document.h"
#include "viewer/viewer.h"

namespace testing_support {

std::string extended(std::uint8_t scan_code) {
    return std::string(1, '\0') + static_cast<char>(scan_code);
}

std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

std::vector<std::string> counted_lines(int count) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (i % 7 == 3) {
            lines.emplace_back();
            continue;
        }
        lines.push_back(std::to_string(i) + " \xB3" +
                        std::string(static_cast<std::size_t>(i % 61), i % 2 == 0 ? '.' : '\xC4'));
    }
    return lines;
}

std::string typed_cp437(std::uint8_t code) {
    std::string text;
    format::append_utf8(text, code == 255 ? U'\u00A0' : format::cp437_to_unicode(code));
    return text;
}

std::string pasted(const std::string& text) {
    return "\x1b[200~" + text + "\x1b[201~";
}

std::string terminal_keys(const std::string& bytes) {
    console::KeyDecoder decoder;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The first pass may leave an unfinished sequence at the end unconsumed; the second gets just
    // that rest, with the flag set that settles it. The same decoder serves both, so its state
    // carries over.
    const console::DecodedInput decoded = console::decode_input(decoder, data, bytes.size(), false);
    const console::DecodedInput rest = console::decode_input(decoder, data + decoded.consumed,
                                                             bytes.size() - decoded.consumed, true);
    std::string keys(decoded.keys.begin(), decoded.keys.end());
    keys.append(rest.keys.begin(), rest.keys.end());
    return keys;
}

std::vector<std::uint8_t> screen_from_source(const std::string& name,
                                             std::uint8_t cleared_attribute) {
    const std::string path = DOXVIEW_SOURCE_DIR "/data/" + name + ".screen";
    std::string error;
    const auto source = files::read_file(path, error);
    // ASSERT_ macros need a function returning void, so failures are recorded with EXPECT_ and the
    // code goes on with fallback values.
    EXPECT_TRUE(source.has_value()) << error;
    doxcrunch::SourceError fault;
    const auto image = doxcrunch::parse_source(source.value_or(""), path, fault);
    EXPECT_TRUE(image.has_value()) << fault.text();
    std::vector<std::uint8_t> screen(2 * format::kCells);
    for (int cell = 0; cell < format::kCells; ++cell) {
        const format::Cell shown =
            image ? image->cells[static_cast<std::size_t>(cell)] : format::Cell{};
        // Cell n takes bytes 2n and 2n + 1, the character first: cell 5 is at 10 and 11.
        screen[2 * static_cast<std::size_t>(cell)] = shown.written ? shown.character : ' ';
        screen[2 * static_cast<std::size_t>(cell) + 1] =
            shown.written ? shown.attribute : cleared_attribute;
    }
    return screen;
}

std::string scratch_folder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name together make the folder unique. There is a current test only while one
    // runs, so this cannot be called from static initialisation.
    const std::filesystem::path folder =
        std::filesystem::path(DOXVIEW_BINARY_DIR) / "tests" / "scratch" /
        (std::string(test->test_suite_name()) + "." + test->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::string decimal_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (const std::uint8_t byte : bytes) {
        out += std::to_string(byte) + " ";
    }
    return out;
}

std::string read_file(const std::string& path) {
    // Binary mode keeps CR LF and other bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ConsoleTest::SetUp() {
    // GoogleTest makes a new fixture object for each test, so the machine installed here is a
    // newly built one.
    console::install_backend(&machine);
    console::install_printer(&machine);
    app::reset_program_state();
    search = viewer::SearchState{};
}

void ConsoleTest::TearDown() {
    app::reset_program_state();
}

void ConsoleTest::use_viewer_windows() {
    viewer::construct_viewer_screen(&text_window, &status_window);
}

void ConsoleTest::load_document(const std::vector<std::string>& lines) {
    document_block = format::build_block(lines);
    document = viewer::document_startup(document_block.data());
}

void ConsoleTest::load_line_table(const std::vector<std::string>& lines) {
    table_text.clear();
    table_starts.clear();
    table_starts.reserve(lines.size());
    for (const std::string& line : lines) {
        // The start is noted before the line is added: "ab", "" and "c" start at 0, 3 and 4, each
        // line being followed by a NUL.
        table_starts.push_back(static_cast<std::uint32_t>(table_text.size()));
        table_text += line;
        table_text += '\0';
    }
    // The pointers are taken after the loop, since a growing string may move its bytes.
    document =
        viewer::document_from_table(table_text.data(), table_text.size(), table_starts.data(),
                                    static_cast<viewer::LineNumber>(lines.size()));
}

std::string ConsoleTest::screen_bytes() {
    // The explicit length keeps zero bytes, which would end a C string.
    return {reinterpret_cast<const char*>(console::g_screen), sizeof console::g_screen};
}

std::string ConsoleTest::text(int row, int from, int to) const {
    return console::take_snapshot().text(row, from, to);
}

std::string ConsoleTest::attributes(int row, int from, int to) const {
    return console::take_snapshot().attributes(row, from, to);
}

std::string ConsoleTest::repeat_attribute(std::uint8_t attribute, int count) {
    // Two digits and the terminating NUL; 0x07 becomes "07".
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", attribute);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += hex;
    }
    return out;
}

}  // namespace testing_support
