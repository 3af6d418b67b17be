#include "console/cups/printer.h"

#include <cstring>
#include <string_view>

#include "console/console.h"
#include "format/cp437.h"

#if DOXVIEW_HAVE_CUPS
#include <cups/cups.h>
#include <dlfcn.h>

#include <csignal>
#include <type_traits>
#endif

namespace console {

const char* g_cups_library_name = "libcups.so.2";

namespace {

constexpr std::uint8_t kReady = kPrinterSelected | kPrinterNotBusy;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kTab = 9;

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

// What the port answers with no printer behind it, as with no print server:
// absent, and no job can be started.
std::uint8_t no_printer(int function) {
    return function == kPrinterInitialise ? kPrinterTimeOut | kPrinterIoError : kPrinterTimeOut;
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

std::string printer_text_from_cp437(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = bytes[i];
        if (byte == kCarriageReturn) {
            continue;
        }
        const bool printable_ascii = byte >= 32 && byte < 127;
        if (printable_ascii || byte == kLineFeed || byte == kFormFeed || byte == kTab) {
            text += static_cast<char>(byte);
        } else {
            format::append_utf8(text, format::cp437_to_unicode(byte));
        }
    }
    return text;
}

#if DOXVIEW_HAVE_CUPS

namespace {

// The functions of libcups the printer calls, found when the program first
// talks to the printer. Linked in, libcups and what it brings along (TLS,
// Kerberos, service discovery) would be loaded on every run and take most of
// the program's start-up time and memory, printing or not. Each pointer has
// the type of the function's own declaration.
struct Cups {
    decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
    decltype(&::cupsCheckDestSupported) cupsCheckDestSupported = nullptr;
    decltype(&::cupsCopyDestInfo) cupsCopyDestInfo = nullptr;
    decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
    decltype(&::cupsEncryption) cupsEncryption = nullptr;
    decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
    decltype(&::cupsFreeDestInfo) cupsFreeDestInfo = nullptr;
    decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
    decltype(&::cupsGetOption) cupsGetOption = nullptr;
    decltype(&::cupsServer) cupsServer = nullptr;
    decltype(&::cupsSetServer) cupsSetServer = nullptr;
    decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
    decltype(&::httpClose) httpClose = nullptr;
    decltype(&::httpConnect2) httpConnect2 = nullptr;
    decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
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
    DOXVIEW_FIND(cupsCancelJob2);
    DOXVIEW_FIND(cupsCheckDestSupported);
    DOXVIEW_FIND(cupsCopyDestInfo);
    DOXVIEW_FIND(cupsCreateJob);
    DOXVIEW_FIND(cupsEncryption);
    DOXVIEW_FIND(cupsFinishDocument);
    DOXVIEW_FIND(cupsFreeDestInfo);
    DOXVIEW_FIND(cupsFreeDests);
    DOXVIEW_FIND(cupsGetNamedDest);
    DOXVIEW_FIND(cupsGetOption);
    DOXVIEW_FIND(cupsServer);
    DOXVIEW_FIND(cupsSetServer);
    DOXVIEW_FIND(cupsStartDocument);
    DOXVIEW_FIND(cupsWriteRequestData);
    DOXVIEW_FIND(httpClose);
    DOXVIEW_FIND(httpConnect2);
    DOXVIEW_FIND(httpSetTimeout);
    DOXVIEW_FIND(ippPort);
#undef DOXVIEW_FIND
    if (!found_all) {
        // Nothing in it has been called, so closing it again is safe.
        cups = Cups{};
        ::dlclose(library);
    }
    return found_all;
}

// The library as loaded for the name in g_cups_library_name. A library once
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
// after g_cups_library_name has changed). A missing library is not looked
// for again under the same name.
bool cups_loaded() {
    const char* name = g_cups_library_name != nullptr ? g_cups_library_name : "";
    if (!library.tried || library.name != name) {
        // A job in progress belongs to the library loaded before.
        host_printer_finish();
        library.tried = true;
        library.name = name;
        library.loaded = load_cups(name, library.functions);
    }
    return library.loaded;
}

// Waits on the print server are bounded: connecting gives up after this
// long, and any later read or write that makes no progress for kStallSeconds
// is abandoned: a status request then answers time-out, and a job that
// stalls is cancelled rather than printed in part.
constexpr int kConnectMilliseconds = 3000;
constexpr double kStallSeconds = 10.0;

int give_up(http_t*, void*) {
    return 0;
}

// A write on a connection the server has closed must fail, not end the
// program with SIGPIPE.
class IgnoreBrokenPipe {
  public:
    IgnoreBrokenPipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~IgnoreBrokenPipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }
    IgnoreBrokenPipe(const IgnoreBrokenPipe&) = delete;
    IgnoreBrokenPipe& operator=(const IgnoreBrokenPipe&) = delete;

  private:
    struct sigaction previous_ {};
};

http_t* connect_to_server() {
    http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                                     cups.cupsEncryption(), 1, kConnectMilliseconds, nullptr);
    if (http != nullptr) {
        cups.httpSetTimeout(http, kStallSeconds, give_up, nullptr);
    }
    return http;
}

// The default queue as the server sees it now: its name, whether it is raw,
// and its status byte. No server or no default queue is a time-out, as an
// absent printer is on a parallel port.
struct Queue {
    std::string name;
    bool raw = true;
    bool takes_text = true;  // checked only for a queue with a driver, when asked
    std::uint8_t status = kPrinterTimeOut;
};

Queue default_queue(http_t* http, bool check_text = false) {
    Queue queue;
    cups_dest_t* dest = cups.cupsGetNamedDest(http, nullptr, nullptr);
    if (dest == nullptr) {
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
        cups_dinfo_t* info = cups.cupsCopyDestInfo(http, dest);
        queue.takes_text =
            info != nullptr &&
            cups.cupsCheckDestSupported(http, dest, info, "document-format", CUPS_FORMAT_TEXT) != 0;
        if (info != nullptr) {
            cups.cupsFreeDestInfo(info);
        }
    }
    cups.cupsFreeDests(1, dest);
    return queue;
}

// The job being sent: created by the initialise call, open until the form
// feed that ends the printout.
struct Job {
    http_t* http = nullptr;
    std::string queue;
    int id = 0;
    bool raw = true;
    bool failed = false;
};

Job job;

bool send(const char* bytes, std::size_t count) {
    // An empty write would end the upload and lose the rest of the job.
    if (count == 0) {
        return true;
    }
    return cups.cupsWriteRequestData(job.http, bytes, count) == HTTP_STATUS_CONTINUE;
}

void send_to_job(const std::uint8_t* bytes, std::size_t count) {
    if (job.failed) {
        return;
    }
    bool sent;
    if (job.raw) {
        sent = send(reinterpret_cast<const char*>(bytes), count);
    } else {
        const std::string text = printer_text_from_cp437(bytes, count);
        sent = send(text.data(), text.size());
    }
    job.failed = !sent;
}

std::uint8_t start_job() {
    host_printer_finish();
    http_t* http = connect_to_server();
    if (http == nullptr) {
        return kPrinterTimeOut | kPrinterIoError;
    }
    const Queue queue = default_queue(http, true);
    if (queue.status != kReady || !queue.takes_text) {
        cups.httpClose(http);
        return queue.status == kReady ? kPrinterIoError : queue.status | kPrinterIoError;
    }
    const int id = cups.cupsCreateJob(http, queue.name.c_str(), "doxview", 0, nullptr);
    if (id <= 0) {
        cups.httpClose(http);
        return kPrinterIoError;
    }
    const char* format = queue.raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
    if (cups.cupsStartDocument(http, queue.name.c_str(), id, "document", format, 1) !=
        HTTP_STATUS_CONTINUE) {
        cups.cupsCancelJob2(http, queue.name.c_str(), id, 0);
        cups.httpClose(http);
        return kPrinterIoError;
    }
    job = Job{http, queue.name, id, queue.raw, false};
    return kReady;
}

}  // namespace

bool host_printer_uses_cups() {
    return true;
}

void host_printer_forget_server() {
    // A library not loaded yet reads the settings when it first connects.
    if (library.loaded) {
        cups.cupsSetServer(nullptr);
    }
}

std::uint8_t host_printer_bios(int function) {
    if (!cups_loaded()) {
        return no_printer(function);
    }
    const IgnoreBrokenPipe guard;
    if (function == kPrinterInitialise) {
        return start_job();
    }
    http_t* http = connect_to_server();
    if (http == nullptr) {
        return kPrinterTimeOut;
    }
    const std::uint8_t status = default_queue(http).status;
    cups.httpClose(http);
    return status;
}

// Only a job needs the library, and a job exists only once host_printer_bios
// has loaded it: without one, writing and finishing touch nothing.
void host_printer_write(const std::uint8_t* bytes, std::size_t count) {
    if (job.http == nullptr || count == 0) {
        return;
    }
    const IgnoreBrokenPipe guard;
    const void* form_feed = std::memchr(bytes, kFormFeed, count);
    if (form_feed == nullptr) {
        send_to_job(bytes, count);
        return;
    }
    // The printout ends with its form feed; anything after it in the same
    // write belongs to no job.
    const std::size_t end =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(form_feed) - bytes) + 1;
    send_to_job(bytes, end);
    host_printer_finish();
}

void host_printer_finish() {
    if (job.http == nullptr) {
        return;
    }
    const IgnoreBrokenPipe guard;
    if (job.failed ||
        cups.cupsFinishDocument(job.http, job.queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
        // A job that lost bytes is not printed half.
        cups.cupsCancelJob2(job.http, job.queue.c_str(), job.id, 0);
    }
    cups.httpClose(job.http);
    job = Job{};
}

#else  // built without CUPS: no printer is ever there

bool host_printer_uses_cups() {
    return false;
}

void host_printer_forget_server() {}

std::uint8_t host_printer_bios(int function) {
    return no_printer(function);
}

void host_printer_write(const std::uint8_t*, std::size_t) {}

void host_printer_finish() {}

#endif

}  // namespace console
