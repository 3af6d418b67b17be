#include "app/web/fetched_document.h"

#include <cstdint>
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

constexpr int kArrived = 1;
constexpr int kOnItsWay = 0;
// How often the state is looked at while the loading line shows; the wait
// gives the page's thread back to the browser, which receives the file.
constexpr int kPollMilliseconds = 50;
// The loading line takes the menu's last row.
constexpr std::int16_t kLoadingRow = console::kRows;

std::uint32_t g_expected_bytes = 0;

// The menu's wait: the loading line on the menu's last row until the file
// is there, then the document read in place where it arrived, once checked
// line by line, since the file comes from outside the program.
void await_document(viewer::Document& document) {
    g_await_document = nullptr;
    if (doxview_document_state() == kOnItsWay) {
        screen::write_text(screen::g_full_screen, " Loading the document... ", 0, kLoadingRow);
        while (doxview_document_state() == kOnItsWay) {
            console::delay(kPollMilliseconds);
        }
    }
    const std::uint8_t* bytes = doxview_document_address();
    if (doxview_document_state() != kArrived ||
        format::check_extended(std::span<const std::uint8_t>(bytes, g_expected_bytes))) {
        screen::message_box("  Document not found!  ", 0, 12, 0, 7, 1500);
        return;
    }
    document = viewer::document_extended(bytes);
}

}  // namespace

void start_fetching_document() {
    // Static: the script reads the digest when the file has come.
    static std::optional<format::FetchedDocument> s_fetched;
    s_fetched = format::fetched_document(document_block());
    if (!s_fetched) {
        return;
    }
    g_expected_bytes = s_fetched->bytes;
    doxview_document_fetch(format::fetched_document_name(*s_fetched).c_str(), s_fetched->bytes,
                           s_fetched->digest.data());
    g_await_document = await_document;
}

}  // namespace app::web
