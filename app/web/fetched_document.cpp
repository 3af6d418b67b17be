#include "app/web/fetched_document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "app/document_area.h"
#include "console/console.h"
#include "format/extended_document.h"
#include "screen/saved.h"
#include "screen/window.h"

// The functions document.js gives the program.
extern "C" {
void doxview_document_fetch(const char* name, std::uint32_t expected, const std::uint8_t* digest);
int doxview_document_state();
std::uint8_t* doxview_document_address();
}

namespace app::web {

namespace {

// The script's state of the document: while it is on its way, the share
// come so far in whole percent (0 to 100: all of it has come, its digest is
// being taken); then arrived or failed.
constexpr int kArrived = 1000;
constexpr int kFailed = -1;
bool on_its_way(int state) {
    return state != kArrived && state != kFailed;
}

// How often the state is looked at while the loading line shows; the wait
// gives the page's thread back to the browser, which receives the file.
constexpr int kPollMilliseconds = 50;
// The loading line takes the menu's last row.
constexpr std::int16_t kLoadingRow = console::kRows;

std::uint32_t g_expected_bytes = 0;
// The document the program names; the script reads its digest when the file
// has come.
std::optional<format::FetchedDocument> g_fetched;

void fetch_document() {
    doxview_document_fetch(format::fetched_document_name(*g_fetched).c_str(), g_fetched->bytes,
                           g_fetched->digest.data());
}

// The menu's wait: the loading line on the menu's last row until the file
// is there, then the document read in place where it arrived, once checked
// line by line, since the file comes from outside the program. A file that
// could not come (or is not the document) is a message box and the menu as
// it was; the reader's next choice fetches it again.
bool await_document(viewer::Document& document) {
    if (doxview_document_state() == kFailed) {
        fetch_document();
    }
    if (on_its_way(doxview_document_state())) {
        std::uint8_t* row = &console::g_screen[2 * (kLoadingRow - 1) * console::kColumns];
        std::array<std::uint8_t, 2 * console::kColumns> menu_row{};
        std::copy_n(row, menu_row.size(), menu_row.begin());
        for (;;) {
            const int state = doxview_document_state();
            if (!on_its_way(state)) {
                break;
            }
            std::array<char, 32> line{};
            std::snprintf(line.data(), line.size(), " Loading the document... %d%% ", state);
            screen::write_text(screen::g_full_screen, line.data(), 0, kLoadingRow);
            console::delay(kPollMilliseconds);
        }
        std::copy(menu_row.begin(), menu_row.end(), row);
    }
    const std::uint8_t* bytes = doxview_document_address();
    if (doxview_document_state() != kArrived ||
        format::check_extended(std::span<const std::uint8_t>(bytes, g_expected_bytes))) {
        screen::message_box("  Document not found!  ", 0, 12, 0, 7, 1500);
        return false;
    }
    g_await_document = nullptr;
    document = viewer::document_extended(bytes);
    return true;
}

}  // namespace

std::optional<viewer::Document> page_document() {
    if (!g_fetched) {
        return program_document();
    }
    // The menu's wait checked it, and takes itself away once it has.
    if (g_await_document != nullptr) {
        return std::nullopt;
    }
    return viewer::document_extended(doxview_document_address());
}

void start_fetching_document() {
    g_fetched = format::fetched_document(document_block());
    if (!g_fetched) {
        return;
    }
    g_expected_bytes = g_fetched->bytes;
    fetch_document();
    g_await_document = await_document;
}

}  // namespace app::web
