#include "tests/support/fixture.h"

#include "console/files.h"
#include "format/screen_image.h"
#include "tools/doxcrunch/screen_source.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "console/terminal/key_decoder.h"
#include "format/cp437.h"
#include "input/input_field.h"
#include "input/mouse.h"
#include "screen/heap.h"
#include "screen/saved.h"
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
    const auto source = console::read_file(path, error);
    EXPECT_TRUE(source.has_value()) << error;
    doxcrunch::SourceError fault;
    const auto image = doxcrunch::parse_source(source.value_or(""), path, fault);
    EXPECT_TRUE(image.has_value()) << fault.text();
    std::vector<std::uint8_t> screen(2 * format::kCells);
    for (int cell = 0; cell < format::kCells; ++cell) {
        const format::Cell shown =
            image ? image->cells[static_cast<std::size_t>(cell)] : format::Cell{};
        screen[2 * static_cast<std::size_t>(cell)] = shown.written ? shown.character : ' ';
        screen[2 * static_cast<std::size_t>(cell) + 1] =
            shown.written ? shown.attribute : cleared_attribute;
    }
    return screen;
}

std::string scratch_folder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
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
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ConsoleTest::SetUp() {
    console::install_backend(&machine);
    console::install_printer(&machine);
    screen::reset_slots();
    screen::g_heap_allocations_left = -1;
    screen::g_default_pad = screen::kLightShade;
    screen::construct_window(&screen::g_full_screen, 0, 0, 80, 25, 0, 1);
    input::g_mouse_present = 0;
    input::g_input_fg = 14;
    input::g_input_bg = 4;
    input::g_last_key = 0;
    viewer::g_document = viewer::DocumentState{};
}

void ConsoleTest::TearDown() {
    viewer::g_text_window = nullptr;
    viewer::g_status_window = nullptr;
    screen::reset_slots();
}

void ConsoleTest::use_viewer_windows() {
    viewer::g_text_window = screen::construct_window(&text_window, 0, 3, 80, 25, 14, 1);
    viewer::g_status_window = screen::construct_window(&status_window, 0, 1, 80, 1, 0, 7);
}

void ConsoleTest::load_document(const std::vector<std::string>& lines) {
    document_block = format::build_block(lines);
    viewer::document_startup(document_block.data());
}

std::string ConsoleTest::screen_bytes() {
    return {reinterpret_cast<const char*>(console::g_screen), sizeof console::g_screen};
}

std::string ConsoleTest::text(int row, int from, int to) const {
    std::string out;
    for (int column = from; column <= to; ++column) {
        format::append_utf8(out, format::cp437_to_unicode(machine.character_at(column, row)));
    }
    return out;
}

std::string ConsoleTest::attributes(int row, int from, int to) const {
    std::string out;
    for (int column = from; column <= to; ++column) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", machine.attribute_at(column, row));
        out += hex;
    }
    return out;
}

std::string ConsoleTest::repeat_attribute(std::uint8_t attribute, int count) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", attribute);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += hex;
    }
    return out;
}

}  // namespace testing_support
