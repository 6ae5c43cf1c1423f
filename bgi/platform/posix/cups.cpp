// CUPS through libcups.so.2, looked up with dlopen: the few calls below are CUPS's
// stable client interface, declared here so that building needs no CUPS headers. Each
// call opens a connection of its own to the server, with a deadline on the connection
// and a timeout callback that gives the whole call up once its time is over or it is
// cancelled; libcups's default connection would wait minutes on a silent server.
#include "platform/posix/cups.h"

#include <dlfcn.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct CupsOption {
    char *name;
    char *value;
};
struct CupsDest {
    char *name, *instance;
    int isDefault;
    int numOptions;
    CupsOption *options;
};
using Http = void; // http_t, opaque
using Ipp = void;  // ipp_t, opaque
using TimeoutFn = int (*)(Http *http, void *context); // 1: go on waiting, 0: give up

constexpr int kHttpContinue = 100;
constexpr int kIppOkLast = 0x00FF; // status codes up to this are success
constexpr int kIppNotFound = 0x0406;
constexpr size_t kWritePiece = 32768; // the document is written in pieces of this, as libcups does
constexpr int kCreateJob = 0x0005; // the IPP operation; the document follows on its own
constexpr int kTagOperation = 0x01, kTagJob = 0x02;
constexpr int kTagInteger = 0x21, kTagName = 0x42, kTagUri = 0x45;
// How often a waiting call asks whether its time is over, or it was cancelled.
constexpr double kCheckSeconds = 0.25;

struct CupsLibrary {
    bool loaded = false;
    std::string error;
    const char *(*server)(void);
    int (*port)(void);
    int (*encryption)(void);
    Http *(*connect)(const char *host, int port, void *addresses, int family, int encryption,
                     int blocking, int msec, int *cancel);
    int (*reconnect)(Http *http, int msec, int *cancel);
    void (*setTimeout)(Http *http, double seconds, TimeoutFn callback, void *context);
    void (*close)(Http *http);
    int (*getDests)(Http *http, CupsDest **dests);
    void (*freeDests)(int count, CupsDest *dests);
    int (*lastError)(void);
    const char *(*statusName)(int status);
    const char *(*user)(void);
    Ipp *(*newRequest)(int operation);
    void *(*addString)(Ipp *ipp, int group, int valueTag, const char *name,
                       const char *language, const char *value);
    void (*encodeOptions)(Ipp *ipp, int numOptions, CupsOption *options, int group);
    Ipp *(*doRequest)(Http *http, Ipp *request, const char *resource);
    void *(*findAttribute)(Ipp *ipp, const char *name, int valueTag);
    int (*getInteger)(void *attribute, int element);
    int (*startDocument)(Http *http, const char *name, int job, const char *document,
                         const char *format, int last);
    int (*finishDocument)(Http *http, const char *name);
    int (*cancelJob)(Http *http, const char *name, int job, int purge);
    int (*writeRequestData)(Http *http, const char *buffer, size_t length);
    void (*deleteIpp)(Ipp *ipp);
};

template <typename F> bool bind(void *library, const char *symbol, F &into) {
    into = (F)dlsym(library, symbol);
    return into != nullptr;
}

void load(CupsLibrary &c) {
    void *library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        c.error = "printing needs CUPS, and its library (libcups.so.2) is not installed.";
        return;
    }
    c.loaded = bind(library, "cupsServer", c.server) && bind(library, "ippPort", c.port) &&
               bind(library, "cupsEncryption", c.encryption) &&
               bind(library, "httpConnect2", c.connect) &&
               bind(library, "httpReconnect2", c.reconnect) &&
               bind(library, "httpSetTimeout", c.setTimeout) &&
               bind(library, "httpClose", c.close) &&
               bind(library, "cupsGetDests2", c.getDests) &&
               bind(library, "cupsFreeDests", c.freeDests) &&
               bind(library, "cupsLastError", c.lastError) &&
               bind(library, "ippErrorString", c.statusName) &&
               bind(library, "cupsUser", c.user) &&
               bind(library, "ippNewRequest", c.newRequest) &&
               bind(library, "ippAddString", c.addString) &&
               bind(library, "cupsEncodeOptions2", c.encodeOptions) &&
               bind(library, "cupsDoRequest", c.doRequest) &&
               bind(library, "ippFindAttribute", c.findAttribute) &&
               bind(library, "ippGetInteger", c.getInteger) &&
               bind(library, "cupsStartDocument", c.startDocument) &&
               bind(library, "cupsWriteRequestData", c.writeRequestData) &&
               bind(library, "cupsFinishDocument", c.finishDocument) &&
               bind(library, "cupsCancelJob2", c.cancelJob) &&
               bind(library, "ippDelete", c.deleteIpp);
    if (!c.loaded) c.error = "the installed CUPS library lacks a call that printing needs.";
}

CupsLibrary *cups(std::string &error) {
    static CupsLibrary library;
    static std::once_flag once;
    std::call_once(once, [] { load(library); });
    if (library.loaded) return &library;
    error = library.error;
    return nullptr;
}

using Clock = std::chrono::steady_clock;

// One call's connection and its deadline; the timeout callback's context.
struct Session {
    CupsLibrary *c = nullptr;
    Http *http = nullptr;
    std::string where; // the server as the user would name it
    Clock::time_point giveUpAt;
    int wholeMs = 0;
    const std::atomic<bool> *cancel = nullptr;
    bool timedOut = false;
};

bool cancelled(const Session &s) { return s.cancel != nullptr && s.cancel->load(); }

int keepWaiting(Http *, void *context) {
    Session &s = *(Session *)context;
    if (cancelled(s)) return 0;
    if (Clock::now() < s.giveUpAt) return 1;
    s.timedOut = true;
    return 0;
}

std::string seconds(int ms) {
    const int s = (ms + 999) / 1000;
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

std::string noAnswer(const Session &s, int ms) {
    return "the print server " + s.where + " did not answer within " + seconds(ms) + ".";
}

// What the server did, for the codes that say so; null for the others. Whole literals,
// so that the messages stand in the program as they are written.
const char *serverOutcome(int code) {
    switch (code) {
    case ECONNREFUSED: return "refused the connection.";
    case ECONNRESET: return "closed the connection at once.";
    case EHOSTUNREACH:
    case ENETUNREACH: return "cannot be reached from here.";
    case 0: return "cannot be reached.";
    default: return nullptr;
    }
}

// Why the connection to the server could not be made, from the system's error code.
std::string connectionFailure(const Session &s, int code, int connectMs) {
    if (code == ENOENT) return "no print server was found " + s.where + ".";
    if (code == ETIMEDOUT || code == EINPROGRESS || code == EAGAIN) return noAnswer(s, connectMs);
    const char *outcome = serverOutcome(code);
    if (outcome == nullptr)
        return "the print server " + s.where + " cannot be reached (" + strerror(code) + ").";
    return "the print server " + s.where + " " + outcome;
}

// The system's error code of a connection to `host`:`port` (a path: a local socket),
// for naming why libcups could not connect; libcups keeps only "host is down". Waits
// `ms` at most.
int connectionError(const std::string &host, int port, int ms) {
    if (host[0] == '/') {
        struct stat st;
        if (stat(host.c_str(), &st) != 0) return errno;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        snprintf(address.sun_path, sizeof address.sun_path, "%s", host.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int code = fd < 0 || connect(fd, (sockaddr *)&address, sizeof address) == 0 ? 0 : errno;
        if (fd >= 0) close(fd);
        return code;
    }
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return ENOENT;
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int code = fd < 0 ? errno : 0;
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        code = errno;
        pollfd waiting{fd, POLLOUT, 0};
        if (code == EINPROGRESS) {
            code = poll(&waiting, 1, ms) == 1 ? 0 : ETIMEDOUT;
            socklen_t size = sizeof code;
            if (code == 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &size);
        }
    }
    if (fd >= 0) close(fd);
    freeaddrinfo(found);
    return code;
}

// Connects to the user's server (CUPS_SERVER, client.conf, else the local one): true, or
// false with the reason.
bool openSession(Session &s, const CupsLimits &limits, std::string &error) {
    const char *host = s.c->server();
    const int port = s.c->port();
    const std::string name = host ? host : "localhost";
    s.where = name[0] == '/' ? "at " + name : name + ":" + std::to_string(port);
    if (name[0] != '/') s.where = "at " + s.where;
    s.wholeMs = limits.wholeMs;
    s.giveUpAt = Clock::now() + std::chrono::milliseconds(limits.wholeMs);
    s.cancel = limits.cancel;
    // Made without connecting (no time limit given), then connected within the limit.
    s.http = s.c->connect(name.c_str(), port, nullptr, 0 /* any family */, s.c->encryption(),
                          1, 0, nullptr);
    if (s.http == nullptr) {
        error = "the print server's name " + name + " is not found.";
        return false;
    }
    const int connectMs = std::min(limits.connectMs, limits.wholeMs);
    const Clock::time_point start = Clock::now();
    if (s.c->reconnect(s.http, connectMs, nullptr) != 0) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        const int code = took.count() + 50 >= connectMs ? ETIMEDOUT
                                                         : connectionError(name, port, connectMs / 4);
        error = connectionFailure(s, code, connectMs);
        s.c->close(s.http);
        s.http = nullptr;
        return false;
    }
    s.c->setTimeout(s.http, kCheckSeconds, keepWaiting, &s);
    return true;
}

void closeSession(Session &s) {
    if (s.http) s.c->close(s.http);
    s.http = nullptr;
}

// What an IPP status from the server means for the user, as a cause to act on; empty for
// a status with no plain meaning.
std::string statusCause(int status) {
    switch (status) {
    case 0x0401: // client-error-forbidden
    case 0x0403: return "the print server does not let this user print there."; // not-authorized
    case 0x0402: // not-authenticated
    case 0x1000: return "the print server asks for a password that was not given."; // cancelled
    case 0x0405: return "the print server took too long to answer; try again."; // timeout
    case 0x0406: return "that printer is no longer on the print server."; // not-found
    case 0x0407: return "that printer was removed meanwhile."; // gone
    case 0x0500: // internal-error
    case 0x0502: return "the print server does not answer; check that the CUPS service runs.";
    case 0x0504: return "the printer reports a fault; check the printer."; // device-error
    case 0x0505: return "the print server had a passing fault; try again."; // temporary-error
    case 0x0506: return "the printer is not accepting jobs; enable it in the printer settings.";
    case 0x0507: return "the printer is busy; try again later.";
    default: return "";
    }
}

// The reason a request on an open session failed: its deadline, else the server's status.
std::string requestFailure(const Session &s, const std::string &what) {
    if (s.timedOut) return noAnswer(s, s.wholeMs);
    const int status = s.c->lastError();
    const std::string cause = statusCause(status);
    if (!cause.empty()) return what + ": " + cause;
    const char *name = s.c->statusName(status);
    return what + ": the print server " + s.where + " answered " +
           (name && *name ? name : "with an error") + ".";
}

std::vector<CupsPrinter> printersOf(CupsDest *dests, int count) {
    std::vector<CupsPrinter> printers;
    for (int i = 0; i < count; i++) {
        CupsPrinter p;
        p.name = dests[i].name ? dests[i].name : "";
        if (dests[i].instance) p.name += std::string("/") + dests[i].instance;
        p.isDefault = dests[i].isDefault != 0;
        if (!p.name.empty()) printers.push_back(p);
    }
    std::stable_sort(printers.begin(), printers.end(),
                     [](const CupsPrinter &a, const CupsPrinter &b) { return a.isDefault > b.isDefault; });
    return printers;
}

// The Create-Job request for `queue`, the picture's options with it. libcups's own job
// calls look the printer up on a connection of their own, which waits minutes; this
// request goes on ours.
Ipp *createRequest(CupsLibrary &c, const std::string &queue, const char *title) {
    Ipp *request = c.newRequest(kCreateJob);
    if (request == nullptr) return nullptr;
    const std::string uri = "ipp://localhost/printers/" + queue;
    c.addString(request, kTagOperation, kTagUri, "printer-uri", nullptr, uri.c_str());
    c.addString(request, kTagOperation, kTagName, "requesting-user-name", nullptr, c.user());
    c.addString(request, kTagOperation, kTagName, "job-name", nullptr, title);
    // Neither scaled to the paper nor turned to fit it (CUPS's PDF filter turns a
    // landscape page on portrait paper unless asked not to).
    char scaling[] = "print-scaling", none[] = "none", noRotate[] = "nopdfAutoRotate",
         yes[] = "true";
    CupsOption options[] = {{scaling, none}, {noRotate, yes}};
    c.encodeOptions(request, 2, options, kTagJob);
    return request;
}

// A new job's number, or 0 when the server made none. libcups frees the request.
int createJob(Session &s, const std::string &queue, const char *title) {
    Ipp *request = createRequest(*s.c, queue, title);
    if (request == nullptr) return 0;
    Ipp *response = s.c->doRequest(s.http, request, ("/printers/" + queue).c_str());
    void *id = response ? s.c->findAttribute(response, "job-id", kTagInteger) : nullptr;
    const int job = id && s.c->lastError() <= kIppOkLast ? s.c->getInteger(id, 0) : 0;
    if (response) s.c->deleteIpp(response);
    return job;
}

// Sends the document of a created job; true once the server has taken it.
bool sendDocument(Session &s, const std::string &queue, int job, const std::vector<uint8_t> &pdf,
                  const char *title) {
    CupsLibrary &c = *s.c;
    const bool started =
        c.startDocument(s.http, queue.c_str(), job, title, "application/pdf", 1) == kHttpContinue;
    bool written = started;
    // In pieces, as libcups's own file requests write.
    for (size_t at = 0; written && at < pdf.size(); at += kWritePiece) {
        const size_t length = std::min(kWritePiece, pdf.size() - at);
        written = c.writeRequestData(s.http, (const char *)pdf.data() + at, length) == kHttpContinue;
    }
    // A started document is finished either way: that reads the server's answer.
    return started && c.finishDocument(s.http, queue.c_str()) <= kIppOkLast && written;
}

// Withdraws a job whose document was not sent in full, with a short deadline of its own.
void withdraw(Session &s, const std::string &queue, int job) {
    if (s.timedOut) return; // the server does not answer: it would not answer this either
    s.cancel = nullptr;
    s.giveUpAt = Clock::now() + std::chrono::seconds(2);
    s.c->cancelJob(s.http, queue.c_str(), job, 1);
}

} // namespace

CupsResult cupsListPrinters(std::vector<CupsPrinter> &printers, std::string &error,
                            const CupsLimits &limits) {
    printers.clear();
    Session s;
    if ((s.c = cups(error)) == nullptr) return CUPS_FAILED;
    if (!openSession(s, limits, error)) return cancelled(s) ? CUPS_CANCELLED : CUPS_FAILED;
    CupsDest *dests = nullptr;
    const int count = s.c->getDests(s.http, &dests);
    printers = printersOf(dests, count);
    if (dests) s.c->freeDests(count, dests);
    const int status = s.c->lastError();
    closeSession(s);
    if (cancelled(s)) return CUPS_CANCELLED;
    if (!printers.empty()) return CUPS_DONE;
    if (s.timedOut) error = noAnswer(s, s.wholeMs);
    else if (status > kIppOkLast && status != kIppNotFound)
        error = requestFailure(s, "the list of printers");
    else error = "no printer is set up.";
    return CUPS_FAILED;
}

CupsResult cupsPrintPdf(const std::string &printer, const std::vector<uint8_t> &pdf,
                        const char *title, std::string &error, const CupsLimits &limits) {
    Session s;
    if ((s.c = cups(error)) == nullptr) return CUPS_FAILED;
    if (!openSession(s, limits, error)) return cancelled(s) ? CUPS_CANCELLED : CUPS_FAILED;
    // The queue's own name: an instance's options are the server's to add.
    const std::string queue = printer.substr(0, printer.find('/'));
    CupsResult result = CUPS_DONE;
    const int job = createJob(s, queue, title);
    if (job <= 0) {
        error = requestFailure(s, "the job for " + printer);
        result = CUPS_FAILED;
    } else if (!sendDocument(s, queue, job, pdf, title)) {
        error = requestFailure(s, "the picture for " + printer);
        result = CUPS_FAILED;
    }
    const bool stopped = cancelled(s);
    if (job > 0 && result == CUPS_FAILED) withdraw(s, queue, job);
    closeSession(s);
    return result == CUPS_FAILED && stopped && !s.timedOut ? CUPS_CANCELLED : result;
}
