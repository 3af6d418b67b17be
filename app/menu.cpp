#include "app/menu.h"

#include "app/document_area.h"
#include "app/main_sequence.h"
#include "app/screens_area.h"
#include "console/console.h"
#include "format/crunch.h"
#include "input/keys.h"
#include "screen/window.h"
#include "viewer/export.h"
#include "viewer/viewer.h"

namespace app {

namespace {

// The highlight bars cover columns 28-49 of row 18 (viewer) and row 19
// (export), around the texts that the menu image writes there.
constexpr auto kBarColumn = static_cast<std::int16_t>(format::kMenuBarColumn);
constexpr auto kFirstBarRow = static_cast<std::int16_t>(format::kMenuFirstBarRow);
constexpr auto kBarCells = static_cast<std::int16_t>(format::kMenuBarCells);

// Up and Down move the highlight; Enter, the one ordinary key, chooses.
constexpr input::KeySet<console::kScanUp, console::kScanDown> kMenuKeys;

}  // namespace

void paint_bar(std::int16_t column, std::int16_t row, std::int16_t fg, std::int16_t bg,
               std::int16_t count) {
    const auto attribute = static_cast<std::uint8_t>(screen::make_attr(fg, bg));
    const int first = screen::cell_offset(column, row);
    for (int cell = first; cell < first + count; ++cell) {
        // A bar never reaches outside the screen buffer, whatever it is given.
        if (cell >= 0 && cell < console::kCells) {
            console::g_screen[2 * cell + 1] = attribute;
        }
    }
}

void show_menu_image(const StoredImage& image) {
    console::set_output_window(1, 1, console::kColumns, console::kRows);
    console::text_background(0);
    console::clear_screen();
    format::decode_crunched(image.bytes, image.length, console::g_screen);
}

std::int16_t menu_choice(std::int16_t first_bar_row, viewer::Document* document) {
    const auto paint_choice = [first_bar_row](std::int16_t choice, std::int16_t fg,
                                              std::int16_t bg) {
        paint_bar(kBarColumn, static_cast<std::int16_t>(first_bar_row + choice), fg, bg, kBarCells);
    };
    std::int16_t selection = kChoiceViewer;
    std::int16_t highlighted = selection;
    for (;;) {
        if (highlighted != selection) {
            paint_choice(highlighted, 12, 0);
            highlighted = selection;
        }
        paint_choice(selection, 15, 1);
        const std::int16_t key = input::key_wait("\r", kMenuKeys.text, 1);
        if (key == input::kKeyUp) {
            selection = selection == kChoiceExport ? kChoiceViewer : kChoiceExport;
        } else if (key == input::kKeyDown) {
            selection = selection == kChoiceViewer ? kChoiceExport : kChoiceViewer;
        } else if (key == input::kKeyEnter &&
                   (document == nullptr || g_await_document == nullptr ||
                    g_await_document(*document, selection == kChoiceExport))) {
            return selection;
        }
    }
}

void opening_menu(viewer::Document& document, const viewer::ViewerScreen& windows,
                  viewer::SearchState& search, long first_line, const StoredImage& image,
                  const char* export_failure) {
    show_menu_image(image);
    const std::int16_t selection = menu_choice(kFirstBarRow, &document);
    if (selection == kChoiceViewer) {
        // The line to open at is found in the document as it is now: a
        // page's long document has come as far as a few pages past that
        // line (or all of it), and the viewer takes the rest as it comes.
        viewer::run_viewer(document, windows, search, first_top_line(document, first_line),
                           g_document_feed);
    } else {
        viewer::export_document(document, export_failure);
    }
}

std::uint8_t closing_screen(const StoredImage& image) {
    console::set_output_window(1, 1, console::kColumns, console::kRows);
    console::text_colour(7);
    console::text_background(0);
    console::clear_screen();
    format::decode_crunched(image.bytes, image.length, console::g_screen);
    // One character: an extended key's scan code stays in the queue.
    return console::read_key();
}

}  // namespace app
