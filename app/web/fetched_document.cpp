#include "app/web/fetched_document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>

#include "app/document_area.h"
#include "console/browser/browser_console.h"
#include "console/console.h"
#include "format/extended_document.h"
#include "screen/saved.h"
#include "screen/window.h"
#include "viewer/pager.h"

// The functions the page's script gives the program (document.js).
extern "C" {
// Starts fetching the document `name` of `expected` bytes whose SHA-256 is
// the 32 bytes at `digest`, into memory of the program's.
void doxview_document_fetch(const char* name, std::uint32_t expected, const std::uint8_t* digest);
// How far the fetch is: the bytes come so far, in order from the first, at
// doxview_document_address(); kChecked once all have come and their
// SHA-256 is the one asked for; kFailed when the file could not come or is
// not the document.
int doxview_document_state();
std::uint8_t* doxview_document_address();
}

namespace app::web {

namespace {

constexpr int kChecked = -2;
constexpr int kFailed = -1;

// How often the script's state is looked at while the reader waits; the
// wait gives the page's thread back to the browser, which receives the file.
constexpr int kPollMilliseconds = 50;
// The loading line takes the screen's last row.
constexpr std::int16_t kLoadingRow = console::kRows;
// The viewer opens once the page it opens at and two more have come.
constexpr viewer::LineNumber kFirstPages = 3 * viewer::kPageLines;
constexpr viewer::LineNumber kAllLines = std::numeric_limits<viewer::LineNumber>::max();

// The long document as it comes: each line shown once it has come whole and
// been checked (format::take_arriving_lines), the line starts found from the
// text as it comes, since the file's own index follows its text; once all
// has come and its digest matched, the whole check, and then the document
// read in place with its own index.
class ArrivingDocument final : public viewer::TextFeed {
  public:
    explicit ArrivingDocument(const format::FetchedDocument& fetched) : fetched_(fetched) {}

    // Fetches the file afresh.
    void start() {
        std::free(starts_);
        starts_ = nullptr;
        lines_ = {};
        ended_ = false;
        failed_ = false;
        doxview_document_fetch(format::fetched_document_name(fetched_).c_str(), fetched_.bytes,
                               fetched_.digest.data());
    }

    int descriptor() const override { return -1; }
    bool ended() const override { return ended_; }
    bool failed() const override { return failed_; }
    double share_read() const override {
        const int state = doxview_document_state();
        return ended_ || state == kChecked
                   ? 1.0
                   : static_cast<double>(std::max(state, 0)) / static_cast<double>(fetched_.bytes);
    }

    bool read_on(viewer::Document& document, viewer::LineNumber /*rows*/) override {
        if (ended_ || failed_) {
            return false;
        }
        const int state = doxview_document_state();
        const std::uint8_t* bytes = doxview_document_address();
        const std::size_t come = state == kChecked ? std::size_t{fetched_.bytes}
                                                   : static_cast<std::size_t>(std::max(state, 0));
        if (state == kFailed) {
            return fail(document);
        }
        if (starts_ == nullptr && come >= format::kExtendedHeaderBytes) {
            const std::size_t count = std::min<std::size_t>(format::extended_line_count(bytes),
                                                            format::kMaxDocumentLines);
            starts_ = static_cast<std::uint32_t*>(std::malloc(4 * std::max<std::size_t>(count, 1)));
            if (starts_ == nullptr) {
                return fail(document);
            }
        }
        const viewer::LineNumber before = document.line_count;
        const viewer::LineNumber top = document.top_line;
        if (starts_ != nullptr &&
            !format::take_arriving_lines(std::span(bytes, come), fetched_.bytes, lines_, starts_)) {
            return fail(document);
        }
        if (state == kChecked) {
            // Every line was checked as it came; its own index must say the
            // same of where they start.
            if (!format::arrived_whole(std::span(bytes, fetched_.bytes), lines_, starts_)) {
                return fail(document);
            }
            document = viewer::document_extended(bytes);
            std::free(starts_);
            starts_ = nullptr;
            ended_ = true;
            g_await_document = nullptr;
            g_document_feed = nullptr;
        } else if (starts_ != nullptr) {
            document = viewer::document_from_table(
                reinterpret_cast<const char*>(bytes + format::kExtendedHeaderBytes),
                lines_.text_end, starts_, static_cast<viewer::LineNumber>(lines_.count));
        }
        document.top_line = top;
        return document.line_count != before;
    }

    // Waits with the loading line on the screen's last row, which is put
    // back as it was.
    void wait_for_rows(viewer::Document& document, viewer::LineNumber rows) override {
        std::uint8_t* row = &console::g_screen[2 * (kLoadingRow - 1) * console::kColumns];
        std::array<std::uint8_t, 2 * console::kColumns> shown{};
        std::copy_n(row, shown.size(), shown.begin());
        for (;;) {
            read_on(document, rows);
            if (ended_ || failed_ || document.line_count >= rows || console::key_waiting()) {
                break;
            }
            std::array<char, 32> line{};
            std::snprintf(line.data(), line.size(), " Loading the document... %d%% ",
                          static_cast<int>(100.0 * share_read()));
            screen::write_text(screen::g_full_screen, line.data(), 0, kLoadingRow);
            console::delay(kPollMilliseconds);
        }
        std::copy(shown.begin(), shown.end(), row);
    }

  private:
    // The document is not the one the program was made with, or could not
    // come whole: nothing of it stays in `document`, and the reader that
    // shows it says so.
    bool fail(viewer::Document& document) {
        failed_ = true;
        document = {};
        return false;
    }

    format::FetchedDocument fetched_;
    format::ArrivingLines lines_;
    std::uint32_t* starts_ = nullptr;
    bool ended_ = false;
    bool failed_ = false;
};

std::optional<ArrivingDocument> g_arriving;
// Whether the menu has let the reader open it.
bool g_opened = false;

// The menu's wait: the loading line on the menu's last row until the first
// pages are there (or all of it, for the export), counted from the line a
// link opens at. A file that could not come (or is not the document) is a
// message box and the menu as it was; the reader's next choice fetches it
// again. A key stops the wait too, and then acts in the menu.
bool await_document(viewer::Document& document, bool whole) {
    ArrivingDocument& arriving = *g_arriving;
    if (arriving.failed()) {
        arriving.start();
    }
    const long first = std::max(console::browser_start_line(), 1L);
    const viewer::LineNumber rows =
        whole ? kAllLines
              : static_cast<viewer::LineNumber>(std::min<long>(first - 1 + kFirstPages, kAllLines));
    arriving.wait_for_rows(document, rows);
    if (arriving.failed()) {
        screen::message_box("  Document not found!  ", 0, 12, 0, 7, 1500);
        return false;
    }
    if (!arriving.ended() && document.line_count < rows) {
        return false;
    }
    g_opened = true;
    return true;
}

}  // namespace

std::optional<viewer::Document> page_document() {
    if (!g_arriving) {
        return program_document();
    }
    if (!g_arriving->ended()) {
        return std::nullopt;
    }
    return viewer::document_extended(doxview_document_address());
}

bool document_coming() {
    return g_opened && !g_arriving->ended() && !g_arriving->failed();
}

void start_fetching_document() {
    const auto fetched = format::fetched_document(document_block());
    if (!fetched) {
        return;
    }
    g_arriving.emplace(*fetched);
    g_arriving->start();
    g_await_document = await_document;
    g_document_feed = &*g_arriving;
}

}  // namespace app::web
