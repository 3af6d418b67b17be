#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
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
#include "text/lazy_text.h"
#include "text/pipe_spool.h"
#include "text/text_file.h"
#include "text/text_stream.h"
#include "viewer/document.h"
#include "viewer/pager.h"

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

// A text read as the reader goes, as the viewer's document: each time more
// is read, the document is pointed at the line table as it is now (the
// table may have moved as it grew).
class StreamFeed final : public viewer::TextFeed {
  public:
    explicit StreamFeed(text::TextStream& stream) : stream_(stream) {}

    int descriptor() const override { return stream_.descriptor(); }

    bool read_on(viewer::Document& document, viewer::LineNumber rows) override {
        // A last line that grew shows again though the rows are as many.
        const std::size_t before = stream_.revision();
        while (static_cast<std::size_t>(rows) > stream_.file().parsed.line_count()) {
            if (stream_.read_more(kReadStep) == 0 &&
                (stream_.ended() || stream_.descriptor() >= 0)) {
                break;
            }
        }
        if (stream_.revision() == before) {
            return false;
        }
        show(document);
        return true;
    }

    bool ended() const override { return stream_.ended(); }
    double share_read() const override { return stream_.share_read(); }

    void read_to_end(viewer::Document& document) override {
        read_on(document, std::numeric_limits<viewer::LineNumber>::max());
        while (stream_.descriptor() >= 0) {
            pollfd ready{stream_.descriptor(), POLLIN, 0};
            ::poll(&ready, 1, -1);
            read_on(document, std::numeric_limits<viewer::LineNumber>::max());
        }
    }

    void show(viewer::Document& document) const {
        const text::ParsedText& lines = stream_.file().parsed;
        const viewer::LineNumber top = document.top_line;
        document = viewer::document_from_table(
            lines.text.data(), lines.text.size(), lines.starts.data(),
            static_cast<viewer::LineNumber>(std::min<std::size_t>(
                lines.line_count(),
                static_cast<std::size_t>(std::numeric_limits<viewer::LineNumber>::max()))));
        document.top_line = top;
        // Where wrapping spread a line over rows: the file's line numbers
        // and the search across a break read it.
        document.continuations = lines.continuations.data();
        document.continuation_count = lines.continuations.size();
    }

  private:
    // Bytes read at a time: a pipe's buffer, many pages, well under a
    // millisecond's work, so that a key waits no longer than a moment
    // however fast the writer fills the pipe.
    static constexpr std::size_t kReadStep = std::size_t{64} << 10;
    text::TextStream& stream_;
};

// Set by Ctrl-C while a long count or search runs.
volatile std::sig_atomic_t g_stop_requested = 0;

void request_stop(int /*signal*/) {
    g_stop_requested = 1;
}

// While a file is counted on or searched, Ctrl-C stops that instead of
// ending the program: its SIGINT only sets a flag, and the handler before
// (the terminal's restore, then the end with 130) is back once it stops.
class StopOnInterrupt {
  public:
    StopOnInterrupt() {
        struct sigaction stop {};
        stop.sa_handler = request_stop;
        ::sigemptyset(&stop.sa_mask);
        ::sigaction(SIGINT, &stop, &previous_);
    }
    ~StopOnInterrupt() { ::sigaction(SIGINT, &previous_, nullptr); }
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;
    StopOnInterrupt(StopOnInterrupt&&) = delete;
    StopOnInterrupt& operator=(StopOnInterrupt&&) = delete;

  private:
    struct sigaction previous_ {};
};

class LazyFeed;

// A search over a large file's rows may take seconds: Ctrl-C stops it
// while it scans. Where the file is not counted to its end yet, the search
// counts on as it scans, each part converted once for both.
class SearchStop final : public viewer::SearchInterrupt {
  public:
    explicit SearchStop(LazyFeed& feed) : feed_(feed) {}
    void search(viewer::Document& document) { document_ = &document; }
    void watch(bool on) override {
        if (on) {
            g_stop_requested = 0;
            stop_.emplace();
        } else {
            stop_.reset();
        }
    }
    bool asked() override { return g_stop_requested != 0; }
    viewer::LineNumber rows_in_order(const viewer::Document& document) const override;
    bool read_more() override;

  private:
    LazyFeed& feed_;
    viewer::Document* document_ = nullptr;
    std::optional<StopOnInterrupt> stop_;
};

// A text file too large to hold, read as the reader goes: its rows are
// counted as far as the reader has gone and converted again when shown
// (text/lazy_text.h), so memory stays the same whatever its size.
// A pipe's bytes are read so too, from the temporary file they are kept in
// as they come (text/pipe_spool.h).
class LazyFeed final : public viewer::TextFeed, public viewer::RowSource {
  public:
    explicit LazyFeed(std::unique_ptr<text::LazyText> text,
                      std::unique_ptr<text::PipeSpool> spool = nullptr)
        : text_(std::move(text)), spool_(std::move(spool)) {}

    int descriptor() const override { return spool_ ? spool_->descriptor() : -1; }

    bool read_on(viewer::Document& document, viewer::LineNumber rows) override {
        if (spool_) {
            return take_from_pipe(document, rows);
        }
        const std::size_t before = text_->row_count();
        const viewer::LineNumber tail = tail_row();
        // Looked at once even when counted to the end: a file may grow.
        if (static_cast<std::size_t>(rows) > text_->row_count()) {
            const StopOnInterrupt stop;
            do {
                text_->count_more(kCountStep);
            } while (static_cast<std::size_t>(rows) > text_->row_count() && !text_->ended() &&
                     g_stop_requested == 0);
        }
        if (text_->row_count() == before && document.rows == this) {
            return false;
        }
        show(document, tail);
        return text_->row_count() != before;
    }

    viewer::LineNumber tail_row() const override {
        return text_->has_tail() ? static_cast<viewer::LineNumber>(text_->counted_rows()) : -1;
    }

    // A pipe, a step at a time: its bytes go to the file and are counted
    // as they come, until `rows` rows are there or the pipe has nothing
    // more for now. Its last line is taken as it is only then (it is shown
    // so far, and its rows redone when the rest comes), so that a fast
    // writer's lines are counted once.
    bool take_from_pipe(viewer::Document& document, viewer::LineNumber rows) {
        const std::size_t before = text_->row_count();
        const auto wanted = static_cast<std::size_t>(std::max<viewer::LineNumber>(rows, 0));
        bool moved_any = false;
        for (;;) {
            const std::size_t moved = spool_->take(kSpoolStep);
            moved_any = moved_any || moved > 0;
            text_->set_growing(!spool_->ended());
            while (wanted > text_->row_count() && text_->count_more(kCountStep) > 0) {
            }
            if (moved < kSpoolStep || wanted <= text_->row_count()) {
                break;
            }
        }
        // The pipe has nothing more for now: its last line shows as far as
        // it came, unless it is too long to be converted again each time
        // the writer pauses (it then shows when its end comes).
        if (!spool_->ended() && wanted > text_->row_count() &&
            text_->file_bytes() - text_->counted_bytes() <= kLongestOpenLine) {
            text_->set_growing(false);
            while (!text_->ended()) {
                text_->count_more(kCountStep);
            }
            text_->set_growing(true);
        }
        if (!moved_any && text_->row_count() == before && document.rows == this) {
            return false;
        }
        show(document, tail_row());
        return true;
    }

    // An export needs all: a pipe is waited for until it ends.
    void read_to_end(viewer::Document& document) override {
        while (spool_ && !spool_->ended()) {
            pollfd ready{spool_->descriptor(), POLLIN, 0};
            ::poll(&ready, 1, -1);
            take_from_pipe(document, std::numeric_limits<viewer::LineNumber>::max());
        }
        TextFeed::read_to_end(document);
    }

    bool read_end(viewer::Document& document) override {
        // A pipe still open is read to its end as it comes.
        if (spool_ && !spool_->ended()) {
            return false;
        }
        const viewer::LineNumber tail = tail_row();
        const bool read = text_->reach_end(2 * viewer::kPageLines);
        show(document, tail);
        return read;
    }

    void read_back(viewer::Document& document, viewer::LineNumber rows) override {
        const viewer::LineNumber tail = tail_row();
        text_->read_back(static_cast<std::size_t>(std::max<viewer::LineNumber>(rows, 0)));
        show(document, tail);
    }

    bool count_aside(viewer::Document& document) override {
        if (!text_->has_tail()) {
            return false;
        }
        const viewer::LineNumber tail = tail_row();
        text_->count_more(kAsideStep);
        show(document, tail);
        return text_->has_tail();
    }

    bool share_through(viewer::LineNumber row, double& share) const override {
        share =
            text_->share_through(static_cast<std::size_t>(std::max<viewer::LineNumber>(row, 0)));
        return true;
    }

    std::uint64_t row_end_byte(viewer::LineNumber row) override {
        return text_->row_end_byte(static_cast<std::size_t>(std::max<viewer::LineNumber>(row, 0)));
    }

    viewer::SearchInterrupt* interrupt(viewer::Document& document) override {
        search_stop_.search(document);
        return &search_stop_;
    }

    // For a search: counts on a step, keeping what it converts for the
    // scan that follows; whether rows came.
    bool count_for_search(viewer::Document& document) {
        // What a pipe still open has sent meanwhile is searched too.
        if (spool_ && !spool_->ended()) {
            const std::size_t counted = text_->counted_rows();
            take_from_pipe(document, static_cast<viewer::LineNumber>(std::min<std::size_t>(
                                         text_->row_count() + kSearchPipeRows,
                                         std::numeric_limits<viewer::LineNumber>::max())));
            if (text_->counted_rows() != counted) {
                return true;
            }
        }
        if (text_->ended() && !text_->has_tail()) {
            return false;
        }
        const viewer::LineNumber tail = tail_row();
        const std::size_t before = text_->counted_rows();
        text_->keep_counted(true);
        text_->count_more(kSearchStep);
        text_->keep_counted(false);
        show(document, tail);
        return text_->counted_rows() != before || text_->ended();
    }

    bool ended() const override { return text_->ended() && (!spool_ || spool_->ended()); }
    double share_read() const override { return text_->share_counted(); }
    bool take_stop() override {
        const bool stop = g_stop_requested != 0;
        g_stop_requested = 0;
        return stop;
    }

    bool knows_bytes() const override { return true; }
    std::uint64_t total_bytes() const override { return text_->file_bytes(); }
    viewer::LineNumber line_at_byte(std::uint64_t byte) override {
        return static_cast<viewer::LineNumber>(text_->line_at_byte(byte));
    }
    std::uint64_t end_of_line(viewer::LineNumber line) override {
        return text_->end_of_line(static_cast<std::size_t>(std::max<viewer::LineNumber>(line, 0)));
    }

    const char* row(viewer::LineNumber row, std::size_t& length) const override {
        return text_->row(static_cast<std::size_t>(row), length);
    }

    bool row_run(viewer::LineNumber row, viewer::RowRun& run) const override {
        if (row < 0 || static_cast<std::size_t>(row) >= text_->row_count()) {
            return false;
        }
        std::size_t first = 0;
        const text::ParsedText& lines = text_->group_of_row(static_cast<std::size_t>(row), first);
        run.text = lines.text.data();
        run.size = lines.text.size();
        run.starts = lines.starts.data();
        run.first = static_cast<viewer::LineNumber>(first);
        run.count = static_cast<viewer::LineNumber>(lines.starts.size());
        return true;
    }

    // Points the document at the rows as they are now; a top line that
    // was on the tail's row `tail` or after it moves on with its row.
    void show(viewer::Document& document, viewer::LineNumber tail = -1) {
        viewer::LineNumber top = document.top_line;
        const std::size_t moved = text_->take_moved();
        if (tail >= 0 && top >= tail) {
            top += static_cast<viewer::LineNumber>(moved);
        }
        document = viewer::document_from_table(
            nullptr, 0, nullptr,
            static_cast<viewer::LineNumber>(std::min<std::size_t>(
                text_->row_count(),
                static_cast<std::size_t>(std::numeric_limits<viewer::LineNumber>::max()))));
        document.rows = this;
        // Within the document: at most its last page's top.
        document.top_line = std::min(
            top, std::max<viewer::LineNumber>(document.line_count - document.page_lines, 0));
        document.continuations = text_->continuations().data();
        document.continuation_count = text_->continuations().size();
    }

    text::TextFile summary() const { return text_->summary(); }
    // Why a pipe's text ends early, or empty.
    std::string fault() const { return spool_ ? spool_->fault() : std::string(); }

  private:
    // Bytes taken from a pipe at a time: its buffer.
    static constexpr std::size_t kSpoolStep = std::size_t{64} << 10;
    // The longest last line of a pipe shown before its line end comes.
    static constexpr std::uint64_t kLongestOpenLine = std::uint64_t{1} << 20;
    // Rows taken from a pipe at a time for a search.
    static constexpr std::size_t kSearchPipeRows = 4096;
    static constexpr std::size_t kCountStep = std::size_t{256} << 10;
    // Counted between two looks at the keyboard while the reader waits:
    // well under a millisecond's work.
    static constexpr std::size_t kAsideStep = std::size_t{16} << 10;
    // Counted at a time for a search: fewer lines than the cache holds, so
    // the scan finds them converted.
    static constexpr std::size_t kSearchStep = std::size_t{64} << 10;
    std::unique_ptr<text::LazyText> text_;
    std::unique_ptr<text::PipeSpool> spool_;
    SearchStop search_stop_{*this};
};

viewer::LineNumber SearchStop::rows_in_order(const viewer::Document& document) const {
    const viewer::LineNumber tail = feed_.tail_row();
    return tail >= 0 ? tail : document.line_count;
}

bool SearchStop::read_more() {
    return document_ != nullptr && feed_.count_for_search(*document_);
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
    // A text file's first block is read before the terminal is taken, so
    // that a file that cannot be read or is binary is one line on a terminal
    // left as it was; the rest is read as the reader goes, with the keys
    // taken by the viewer (so none of them echo).
    std::unique_ptr<text::TextStream> stream;
    if (!answer.file.empty()) {
        if (!answer.encoding.empty() && !text::known_encoding(answer.encoding)) {
            std::fprintf(stderr,
                         "doxview: --encoding: iconv does not know %s (iconv -l lists what "
                         "it knows)\n",
                         answer.encoding.c_str());
            return app::kStatusUsage;
        }
        stream = text::open_text_stream(answer.file, {answer.encoding, answer.code_page}, error);
        if (!stream) {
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
    std::optional<StreamFeed> feed;
    std::optional<LazyFeed> lazy;
    if (stream && stream->regular()) {
        // A file is counted again from its start, and read from there on as
        // far as the reader goes; the first block read is left to the
        // stream, which has done its work.
        const int descriptor = ::dup(stream->file_descriptor());
        if (descriptor >= 0) {
            lazy.emplace(
                std::make_unique<text::LazyText>(descriptor, stream->text_start(), stream->file()));
            lazy->read_on(document, 2 * viewer::kPageLines);
            start.feed = &*lazy;
        }
    }
    if (stream && stream->pipe()) {
        // A pipe's bytes are kept in an unnamed temporary file as they come
        // and read back from it as a file's, so that memory does not grow
        // with what the pipe carries; where no such file can be made, its
        // lines are kept in memory.
        auto spool = text::open_pipe_spool(stream->file_descriptor(), stream->first_block(),
                                           stream->ended(), stream->file().name);
        const int descriptor = spool ? ::dup(spool->file()) : -1;
        if (descriptor >= 0) {
            lazy.emplace(
                std::make_unique<text::LazyText>(descriptor, stream->text_start(), stream->file()),
                std::move(spool));
            lazy->read_on(document, 2 * viewer::kPageLines);
            start.feed = &*lazy;
        }
    }
    if (stream && start.feed == nullptr) {
        feed.emplace(*stream);
        feed->show(document);
        start.feed = &*feed;
    }
    if (stream) {
        start.document = &document;
        start.file_name = answer.file;
        start.framed = answer.framed;
        start.code_page = stream->file().code_page;
    }
    const int status = app::run_program(start);
    // The backend writes this once the terminal is given back.
    if (lazy) {
        console::print_stderr(text::change_summary(lazy->summary()).c_str());
        if (const std::string fault = lazy->fault(); !fault.empty()) {
            console::print_stderr(("doxview: " + files::without_controls(fault) + "\n").c_str());
        }
    } else if (stream) {
        console::print_stderr(text::change_summary(stream->file()).c_str());
    }
    console::end_process(status);
}
