#include "app/file_frame.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/menu.h"
#include "console/console.h"
#include "format/crunch.h"
#include "input/mouse.h"
#include "screen/window.h"
#include "viewer/export.h"
#include "viewer/file_lines.h"
#include "viewer/file_name.h"
#include "viewer/pager.h"
#include "viewer/viewer.h"

namespace app {

// Made by doxcrunch at build time from data/file_menu.screen and
// data/file_closing.screen.
extern const std::uint8_t kFileMenuImage[];
extern const std::uint16_t kFileMenuImageLength;
extern const std::uint8_t kFileClosingImage[];
extern const std::uint16_t kFileClosingImageLength;

namespace {

// The rooms the two images leave for the file's name: columns 9-72 of row
// 15 on the menu (inside its frame), of row 13 on the closing screen.
constexpr std::int16_t kNameColumn = 9;
constexpr std::size_t kNameCells = 64;
constexpr std::int16_t kMenuNameRow = 15;
constexpr std::int16_t kClosingNameRow = 13;
constexpr std::int16_t kFileMenuFirstBarRow = 21;
constexpr std::int16_t kNameColour = 14;  // yellow on black

// The name shown on standard input's screens, where "-" would say nothing.
std::string file_title(const std::string& file_name) {
    return file_name == "-" ? "standard input" : file_name;
}

// The name centred in its room, cut to fit.
void write_name(const std::string& file_name, std::int16_t row) {
    const std::string shown = viewer::name_on_screen(file_title(file_name), kNameCells);
    const auto column = static_cast<std::int16_t>(kNameColumn + (kNameCells - shown.size()) / 2);
    screen::write_text_coloured(screen::g_full_screen, shown.c_str(), column, row, kNameColour, 0);
}

void read_in_viewer(viewer::Document& document, const viewer::ViewerScreen& windows,
                    viewer::SearchState& search, const ProgramStart& start) {
    viewer::PagerFile file;
    file.name = start.file_name;
    file.feed = start.feed;
    // The line to open at may lie further on than what has been read.
    if (start.feed != nullptr && start.first_line > 1) {
        while (!start.feed->ended() &&
               viewer::first_row_of_file_line(
                   document, static_cast<viewer::LineNumber>(
                                 std::min<long>(start.first_line, document.line_count + 1L) - 1)) +
                       viewer::kPageLines >=
                   document.line_count) {
            if (!start.feed->read_on(document, document.line_count + 65536)) {
                break;
            }
        }
    }
    // +N counts the file's lines, as less and the compilers do, not the rows
    // that wrapping makes of them.
    const long line = std::min<long>(start.first_line, document.line_count + 1L) - 1;
    viewer::run_pager(
        document, windows, search, file,
        viewer::top_row_for_file_line(document, static_cast<viewer::LineNumber>(line)));
}

}  // namespace

void file_menu(viewer::Document& document, const viewer::ViewerScreen& windows,
               viewer::SearchState& search, const ProgramStart& start) {
    show_menu_image({kFileMenuImage, kFileMenuImageLength});
    write_name(start.file_name, kMenuNameRow);
    if (menu_choice(kFileMenuFirstBarRow) == kChoiceViewer) {
        read_in_viewer(document, windows, search, start);
    } else {
        // ASCII.DOX holds the whole text.
        if (start.feed != nullptr) {
            start.feed->read_to_end(document);
        }
        viewer::export_document(document);
    }
}

void file_closing_screen(const std::string& file_name) {
    console::set_output_window(1, 1, console::kColumns, console::kRows);
    console::text_colour(7);
    console::text_background(0);
    console::clear_screen();
    format::decode_crunched(kFileClosingImage, kFileClosingImageLength, console::g_screen);
    write_name(file_name, kClosingNameRow);
    // One character: an extended key's scan code stays in the queue, and
    // the program ends before anything reads it.
    console::read_key();
}

void write_file_farewell(const std::string& file_name) {
    // "doxview" in light cyan, the name in white, the rest light grey:
    // the three pieces are written apart, so that no character of the name
    // is taken for a colour code.
    constexpr char kOpening[] = "doxview closed ";
    constexpr char kClosing[] = ". Happy reading!";
    constexpr std::size_t kNameRoom =
        console::kColumns - (sizeof kOpening - 1) - (sizeof kClosing - 1);
    const std::string shown = viewer::name_on_screen(file_title(file_name), kNameRoom);
    screen::TextWindow& line = screen::g_full_screen;
    screen::write_text_coloured(line, "doxview", 1, 1, 11, 0);
    screen::write_text_coloured(line, " closed ", 8, 1, 7, 0);
    const auto name_column = static_cast<std::int16_t>(sizeof kOpening);
    screen::write_text_coloured(line, shown.c_str(), name_column, 1, 15, 0);
    screen::write_text_coloured(line, kClosing,
                                static_cast<std::int16_t>(name_column + shown.size()), 1, 7, 0);
}

void run_file(viewer::Document& document, const viewer::ViewerScreen& windows,
              viewer::SearchState& search, const ProgramStart& start) {
    if (!start.framed) {
        read_in_viewer(document, windows, search, start);
        give_screen_back();
        return;
    }
    file_menu(document, windows, search, start);
    file_closing_screen(start.file_name);
    console::clear_screen();
    console::cursor_shape(console::kCursorNormal);
    write_file_farewell(start.file_name);
    if (input::g_mouse_present != 0) {
        input::set_mouse_sensitivity(50, 50);
    }
}

}  // namespace app
