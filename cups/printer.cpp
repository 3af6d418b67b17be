#include "cups/printer.h"

#include <cstring>
#include <string>
#include <string_view>

#if DOXVIEW_HAVE_CUPS
#include <cups/cups.h>
#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/signal_ignored.h"
#endif

namespace cups {

const char* g_library_name = "libcups.so.2";

namespace {

using console::kPrinterIoError;
using console::kPrinterOutOfPaper;
using console::kPrinterTimeOut;
constexpr std::uint8_t kReady = console::kPrinterReady;

// One keyword of "printer-state-reasons" split into its name and whether it
// stops printing. The suffix -report or -warning marks a condition that does
// not; a keyword without suffix (or with -error) is an error (RFC 8011).
struct Reason {
    std::string_view name;
    bool error;
};

Reason split_reason(std::string_view keyword) {
    for (const std::string_view suffix : {"-report", "-warning", "-error"}) {
        if (keyword.size() > suffix.size() && keyword.ends_with(suffix)) {
            return {keyword.substr(0, keyword.size() - suffix.size()), suffix == "-error"};
        }
    }
    return {keyword, true};
}

}  // namespace

std::uint8_t printer_status_from_state(const char* state, const char* accepting,
                                       const char* reasons) {
    std::uint8_t faults = 0;
    // Stopped (cupsdisable) queues hold every job; a queue that refuses jobs
    // would fail the job's creation: both are an I/O error.
    if ((state != nullptr && std::strcmp(state, "5") == 0) ||
        (accepting != nullptr && std::strcmp(accepting, "false") == 0)) {
        faults |= kPrinterIoError;
    }
    std::string_view list = reasons != nullptr ? reasons : "";
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const Reason reason = split_reason(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (reason.name == "paused") {
            faults |= kPrinterIoError;
        } else if (reason.name == "offline") {
            // The device does not answer: what a switched-off printer shows
            // on a parallel port, whatever the severity CUPS gives it.
            faults |= kPrinterTimeOut;
        } else if ((reason.name == "media-empty" || reason.name == "media-needed") &&
                   reason.error) {
            faults |= kPrinterOutOfPaper;
        }
    }
    return faults != 0 ? faults : kReady;
}

bool is_raw_queue(const char* make_and_model) {
    return make_and_model != nullptr && std::strcmp(make_and_model, "Local Raw Printer") == 0;
}

#if DOXVIEW_HAVE_CUPS

namespace {

// The functions of libcups the printer calls, found when the program first
// talks to the printer. Linked in, libcups and what it brings along (TLS,
// Kerberos, service discovery) would be loaded on every run and take most of
// the program's start-up time and memory, printing or not. Each pointer has
// the type of the function's own declaration.
struct Cups {
    decltype(&::cupsDoRequest) cupsDoRequest = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsGetResponse) cupsGetResponse = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::cupsSetServer) cupsSetServer = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsUser) cupsUser = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::httpAssembleURIf) httpAssembleURIf = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
    decltype(&::ippAddInteger) ippAddInteger = nullptr;
    decltype(&::ippAddString) ippAddString = nullptr;
    decltype(&::ippContainsString) ippContainsString = nullptr;
    decltype(&::ippDelete) ippDelete = nullptr;
    decltype(&::ippFindAttribute) ippFindAttribute = nullptr;
    decltype(&::ippGetInteger) ippGetInteger = nullptr;
    decltype(&::ippGetStatusCode) ippGetStatusCode = nullptr;
    decltype(&::ippNewRequest) ippNewRequest = nullptr;
    decltype(&::ippPort) ippPort = nullptr;
};

// Opens the library `name` and finds every function in it; false, with
// `cups` left empty, when the library or any one of them is missing.
bool load_cups(const char* name, Cups& cups) {
    // An empty name would make dlopen hand back the program itself.
    if (name == nullptr || *name == '\0') {
        return false;
    }
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    bool found_all = true;
    auto find = [&](auto& function, const char* symbol) {
        function =
            reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, symbol));
        found_all = found_all && function != nullptr;
    };
    // The member and the symbol share their name, so neither can drift.
#define DOXVIEW_FIND(function) find(cups.function, #function)
    DOXVIEW_FIND(cupsDoRequest);
    DOXVIEW_FIND(cupsEncryption);
    DOXVIEW_FIND(cupsFreeDests);
    DOXVIEW_FIND(cupsGetNamedDest);
    DOXVIEW_FIND(cupsGetOption);
    DOXVIEW_FIND(cupsGetResponse);
    DOXVIEW_FIND(cupsServer);
    DOXVIEW_FIND(cupsSetServer);
    DOXVIEW_FIND(cupsStartDocument);
    DOXVIEW_FIND(cupsUser);
    DOXVIEW_FIND(cupsWriteRequestData);
    DOXVIEW_FIND(httpAssembleURIf);
    DOXVIEW_FIND(httpClose);
    DOXVIEW_FIND(httpConnect2);
    DOXVIEW_FIND(httpSetTimeout);
    DOXVIEW_FIND(ippAddInteger);
    DOXVIEW_FIND(ippAddString);
    DOXVIEW_FIND(ippContainsString);
    DOXVIEW_FIND(ippDelete);
    DOXVIEW_FIND(ippFindAttribute);
    DOXVIEW_FIND(ippGetInteger);
    DOXVIEW_FIND(ippGetStatusCode);
    DOXVIEW_FIND(ippNewRequest);
    DOXVIEW_FIND(ippPort);
#undef DOXVIEW_FIND
    if (!found_all) {
        // Nothing in it has been called, so closing it again is safe.
        cups = Cups{};
        ::dlclose(library);
    }
    return found_all;
}

// The library as loaded for the name in g_library_name. A library once
// used stays open for the rest of the run: libcups keeps per-thread data
// whose clean-up code lives in it.
struct CupsLibrary {
    bool tried = false;
    std::string name;
    bool loaded = false;
    Cups functions;
};

CupsLibrary library;
const Cups& cups = library.functions;

// Whether libcups is there to call, loading it on the first call (and again
// after g_library_name has changed). A missing library is not looked
// for again under the same name.
bool cups_loaded() {
    const char* name = g_library_name != nullptr ? g_library_name : "";
    if (!library.tried || library.name != name) {
        // A printout readied belongs to the library loaded before.
        drop_printout();
        library.tried = true;
        library.name = name;
        library.loaded = load_cups(name, library.functions);
    }
    return library.loaded;
}

using Clock = std::chrono::steady_clock;

// How often libcups, while it waits on the server, asks whether to go on.
constexpr double kWaitStepSeconds = 0.05;
// Every exchange with the print server has one deadline for all of it, as
// the printer's Deadlines give it; a wait given up ends as one whose
// deadline has passed.
struct Deadline {
    Clock::time_point at;
    // Asked while waiting, until it says to give up; none for a wait that
    // must run its course (cancelling a job).
    const console::ShouldCancel* should_cancel = nullptr;
    bool given_up = false;

    // Whether the wait is over: its time has come or it was given up. Only
    // a wait asks; afterwards ran_out() tells how it ended.
    bool passed() {
        if (!given_up && should_cancel != nullptr && *should_cancel && (*should_cancel)()) {
            given_up = true;
        }
        return ran_out();
    }
    bool ran_out() const { return given_up || Clock::now() >= at; }
};

int before_deadline(http_t*, void* deadline) {
    return static_cast<Deadline*>(deadline)->passed() ? 0 : 1;
}

// A connection whose every wait ends at `deadline`, which must outlive it.
http_t* connect_to_server(Deadline& deadline) {
    if (deadline.passed()) {
        return nullptr;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - Clock::now()).count();
    if (left <= 0) {
        return nullptr;
    }
    http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                     cups.cupsEncryption(), 1, static_cast<int>(left), nullptr);
    if (http != nullptr) {
        cups.httpSetTimeout(http, kWaitStepSeconds, before_deadline, &deadline);
    }
    return http;
}

bool answered_ok(ipp_status_t status) {
    return status <= IPP_STATUS_OK_CONFLICTING;
}

// Where on the server the requests about `queue` go.
std::string queue_resource(const std::string& queue) {
    return "/printers/" + queue;
}

// The requests are made here rather than with libcups's job helpers, which
// look the queue up again in ways that wait past the deadline (two minutes
// on a frozen server). Each request names its queue by URI.
ipp_t* queue_request(ipp_op_t operation, const std::string& queue) {
    char uri[1024];
    cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                          cups.ippPort(), "/printers/%s", queue.c_str());
    ipp_t* request = cups.ippNewRequest(operation);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                      cups.cupsUser());
    return request;
}

// Sends `request` (and frees it); the server's answer when it took the
// request, else null. A failed exchange leaves no IPP status of its own, so
// the answer itself is what counts.
ipp_t* exchange(http_t* http, ipp_t* request, const std::string& queue) {
    ipp_t* response = cups.cupsDoRequest(http, request, queue_resource(queue).c_str());
    if (response != nullptr && !answered_ok(cups.ippGetStatusCode(response))) {
        cups.ippDelete(response);
        return nullptr;
    }
    return response;
}

bool takes_plain_text(http_t* http, const std::string& queue) {
    ipp_t* request = queue_request(IPP_OP_GET_PRINTER_ATTRIBUTES, queue);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                      "document-format-supported");
    ipp_t* response = exchange(http, request, queue);
    ipp_attribute_t* formats =
        response != nullptr
            ? cups.ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE)
            : nullptr;
    const bool takes = formats != nullptr && cups.ippContainsString(formats, CUPS_FORMAT_TEXT) != 0;
    cups.ippDelete(response);
    return takes;
}

// The default queue as the server sees it now: its name, whether it is raw,
// and its status byte. No server, no default queue or no answer in time is
// a time-out, as an absent printer is on a parallel port.
struct Queue {
    std::string name;
    bool raw = true;
    bool takes_text = true;  // checked only for a queue with a driver, when asked
    std::uint8_t status = kPrinterTimeOut;
};

Queue default_queue(Deadline& deadline, bool check_text) {
    Queue queue;
    http_t* http = connect_to_server(deadline);
    if (http == nullptr) {
        return queue;
    }
    cups_dest_t* dest = cups.cupsGetNamedDest(http, nullptr, nullptr);
    if (dest == nullptr) {
        cups.httpClose(http);
        return queue;
    }
    auto option = [&](const char* name) {
        return cups.cupsGetOption(name, dest->num_options, dest->options);
    };
    queue.name = dest->name;
    queue.raw = is_raw_queue(option("printer-make-and-model"));
    queue.status =
        printer_status_from_state(option("printer-state"), option("printer-is-accepting-jobs"),
                                  option("printer-state-reasons"));
    if (check_text && !queue.raw) {
        // A driverless printer that wants PDF or raster, with no filter to
        // turn text into it, could not print the job.
        queue.takes_text = takes_plain_text(http, queue.name);
    }
    cups.cupsFreeDests(1, dest);
    cups.httpClose(http);
    return queue;
}

// The queue an initialisation readied for the printout that follows, which
// the port hands over as one document at the form feed that ends it.
// Nothing reaches the server before that, so a printout is printed whole or
// not at all.
struct ReadiedQueue {
    bool open = false;
    std::string queue;
    bool raw = true;
};

ReadiedQueue readied;
// How the submission of the last printout went, for the status request
// that follows it: ready when the server took the job, time-out when the
// deadline passed, I/O error for any other failure. Reported once.
std::optional<std::uint8_t> submission_status;

// The job is created held, so that the server prints none of it until the
// whole document is there and the release below has been answered: a
// document cut short (a connection lost half-way reads as its end on the
// server) stays held and is cancelled. 0 when no job was made.
int create_held_job(http_t* http, const std::string& queue) {
    ipp_t* request = queue_request(IPP_OP_CREATE_JOB, queue);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "doxview");
    cups.ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr,
                      "indefinite");
    ipp_t* response = exchange(http, request, queue);
    ipp_attribute_t* id =
        response != nullptr ? cups.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
    const int job = id != nullptr ? cups.ippGetInteger(id, 0) : 0;
    cups.ippDelete(response);
    return job;
}

bool send_document(http_t* http, const ReadiedQueue& target, const console::Printout& finished,
                   int id) {
    const std::string text = target.raw
                                 ? std::string()
                                 : console::printer_text_from_cp437(
                                       reinterpret_cast<const std::uint8_t*>(finished.bytes.data()),
                                       finished.bytes.size());
    const std::string& document = target.raw ? finished.bytes : text;
    const char* format = target.raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
    if (cups.cupsStartDocument(http, target.queue.c_str(), id, "document", format, 1) !=
        HTTP_STATUS_CONTINUE) {
        return false;
    }
    // An empty write would end the upload; a printout holds its form feed.
    if (document.empty() ||
        cups.cupsWriteRequestData(http, document.data(), document.size()) != HTTP_STATUS_CONTINUE) {
        return false;
    }
    ipp_t* response = cups.cupsGetResponse(http, queue_resource(target.queue).c_str());
    const bool sent = response != nullptr && answered_ok(cups.ippGetStatusCode(response));
    cups.ippDelete(response);
    return sent;
}

bool release_job(http_t* http, const std::string& queue, int id) {
    ipp_t* request = queue_request(IPP_OP_RELEASE_JOB, queue);
    cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ipp_t* response = exchange(http, request, queue);
    cups.ippDelete(response);
    return response != nullptr;
}

// Jobs whose cancelling got no answer (a frozen server takes the request
// and drops it with the connection): held, they print nothing, and the
// cancel is sent again before the next request to the server.
struct UnfinishedCancel {
    std::string queue;
    int id;
};
std::vector<UnfinishedCancel> unfinished_cancels;

// On a connection of its own: the one the job went out on may be stuck in
// the middle of a request. True when the server answered, whatever it said
// (a job that is gone cannot be cancelled, and need not be).
bool cancel_job(const UnfinishedCancel& job, Deadline& deadline) {
    http_t* http = connect_to_server(deadline);
    if (http == nullptr) {
        return false;
    }
    ipp_t* request = queue_request(IPP_OP_CANCEL_JOB, job.queue);
    cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job.id);
    ipp_t* response = cups.cupsDoRequest(http, request, queue_resource(job.queue).c_str());
    cups.ippDelete(response);
    cups.httpClose(http);
    return response != nullptr;
}

void cancel_unfinished(Deadline& deadline) {
    std::erase_if(unfinished_cancels,
                  [&](const UnfinishedCancel& job) { return cancel_job(job, deadline); });
}

std::uint8_t submit_job(const ReadiedQueue& target, const console::Printout& finished,
                        const console::ShouldCancel& should_cancel, const Deadlines& deadlines) {
    if (finished.too_long) {
        return kPrinterIoError;
    }
    const Clock::time_point start = Clock::now();
    Deadline sending{start + deadlines.submission - deadlines.cancel_reserve, &should_cancel};
    http_t* http = connect_to_server(sending);
    if (http == nullptr) {
        return sending.ran_out() ? kPrinterTimeOut : kPrinterIoError;
    }
    const int id = create_held_job(http, target.queue);
    const bool submitted =
        id > 0 && send_document(http, target, finished, id) && release_job(http, target.queue, id);
    cups.httpClose(http);
    if (submitted) {
        return kReady;
    }
    const std::uint8_t status = sending.ran_out() ? kPrinterTimeOut : kPrinterIoError;
    if (id > 0) {
        // A job given up is cancelled all the same, within what is left.
        Deadline cancelling{start + deadlines.submission};
        const UnfinishedCancel job{target.queue, id};
        if (!cancel_job(job, cancelling)) {
            unfinished_cancels.push_back(job);
        }
    }
    return status;
}

std::uint8_t open_printout(Deadline& deadline) {
    drop_printout();
    const Queue queue = default_queue(deadline, true);
    if (queue.status != kReady || !queue.takes_text) {
        return queue.status == kReady ? kPrinterIoError : queue.status | kPrinterIoError;
    }
    readied.open = true;
    readied.queue = queue.name;
    readied.raw = queue.raw;
    return kReady;
}

class CupsPrinter final : public console::Printer {
  public:
    std::uint8_t status(const console::ShouldCancel& should_cancel) override {
        if (!cups_loaded()) {
            return console::kPrinterAbsent;
        }
        // A write on a connection the server closed fails, never ends the
        // program with SIGPIPE.
        const files::SignalIgnored guard(SIGPIPE);
        if (submission_status.has_value()) {
            const std::uint8_t status = *submission_status;
            submission_status.reset();
            return status;
        }
        Deadline deadline{Clock::now() + deadlines.exchange, &should_cancel};
        cancel_unfinished(deadline);
        return default_queue(deadline, false).status;
    }

    std::uint8_t initialise(const console::ShouldCancel& should_cancel) override {
        if (!cups_loaded()) {
            return console::kPrinterAbsentAfterInitialise;
        }
        const files::SignalIgnored guard(SIGPIPE);
        Deadline deadline{Clock::now() + deadlines.exchange, &should_cancel};
        cancel_unfinished(deadline);
        return open_printout(deadline);
    }

    // Only a readied queue needs the library, and one is readied only once
    // the initialisation has loaded it: without one, nothing is touched.
    void submit(const console::Printout& printout,
                const console::ShouldCancel& should_cancel) override {
        if (!readied.open) {
            return;
        }
        const files::SignalIgnored guard(SIGPIPE);
        const ReadiedQueue target = std::move(readied);
        readied = ReadiedQueue{};
        submission_status = submit_job(target, printout, should_cancel, deadlines);
    }

    Deadlines deadlines;
};

}  // namespace

console::Printer* open_printer(const Deadlines& deadlines) {
    static CupsPrinter printer;
    printer.deadlines = deadlines;
    return &printer;
}

void drop_printout() {
    readied = ReadiedQueue{};
    submission_status.reset();
}

void forget_server() {
    // A library not loaded yet reads the settings when it first connects.
    if (library.loaded) {
        cups.cupsSetServer(nullptr);
    }
}

#else  // built without CUPS: the port has no printer

console::Printer* open_printer(const Deadlines&) {
    return nullptr;
}

void drop_printout() {}

void forget_server() {}

#endif

}  // namespace cups
