// CUPS through libcups.so.2, looked up with dlopen: the few calls below are CUPS's
// stable client interface, declared here so that building needs no CUPS headers.
#include "platform/posix/cups.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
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
using Http = void; // http_t, opaque; null is the default server connection

constexpr int kHttpContinue = 100;
constexpr int kIppOkLast = 0x00FF;        // status codes up to this are success
constexpr int kIppNotFound = 0x0406;

struct CupsLibrary {
    bool loaded = false;
    std::string error;
    int (*getDests)(CupsDest **dests);
    void (*freeDests)(int count, CupsDest *dests);
    int (*lastError)(void);
    const char *(*lastErrorString)(void);
    int (*createJob)(Http *http, const char *name, const char *title, int numOptions,
                     CupsOption *options);
    int (*startDocument)(Http *http, const char *name, int job, const char *document,
                         const char *format, int last);
    int (*writeRequestData)(Http *http, const char *buffer, size_t length);
    int (*finishDocument)(Http *http, const char *name);
    int (*cancelJob)(const char *name, int job);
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
    c.loaded = bind(library, "cupsGetDests", c.getDests) &&
               bind(library, "cupsFreeDests", c.freeDests) &&
               bind(library, "cupsLastError", c.lastError) &&
               bind(library, "cupsLastErrorString", c.lastErrorString) &&
               bind(library, "cupsCreateJob", c.createJob) &&
               bind(library, "cupsStartDocument", c.startDocument) &&
               bind(library, "cupsWriteRequestData", c.writeRequestData) &&
               bind(library, "cupsFinishDocument", c.finishDocument) &&
               bind(library, "cupsCancelJob", c.cancelJob);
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

// What the last call's IPP status means for the user, as a cause to act on: CUPS's own
// text for it is whatever the last error left (often "Success" when no server answered).
std::string lastError(CupsLibrary &c) {
    const int status = c.lastError();
    switch (status) {
    case 0x0401: // client-error-forbidden
    case 0x0403: return "the print server does not let this user print there."; // not-authorized
    case 0x0402: // not-authenticated
    case 0x1000: return "the print server asks for a password that was not given."; // cancelled
    case 0x0405: return "the print server took too long to answer; try again."; // timeout
    case 0x0406: return "that printer is no longer on the print server."; // not-found
    case 0x0407: return "that printer was removed meanwhile."; // gone
    case 0x0500: // internal-error
    case 0x0502: return "the print server does not answer; check that the CUPS service runs."; // service-unavailable
    case 0x0504: return "the printer reports a fault; check the printer."; // device-error
    case 0x0505: return "the print server had a passing fault; try again."; // temporary-error
    case 0x0506: return "the printer is not accepting jobs; enable it in the printer settings.";
    case 0x0507: return "the printer is busy; try again later.";
    default: break;
    }
    char code[64];
    snprintf(code, sizeof code, "the print server gave the error 0x%04X.", (unsigned)status);
    return code;
}

} // namespace

bool cupsListPrinters(std::vector<CupsPrinter> &printers, std::string &error) {
    printers.clear();
    CupsLibrary *c = cups(error);
    if (c == nullptr) return false;
    CupsDest *dests = nullptr;
    const int count = c->getDests(&dests);
    for (int i = 0; i < count; i++) {
        CupsPrinter p;
        p.name = dests[i].name ? dests[i].name : "";
        if (dests[i].instance) p.name += std::string("/") + dests[i].instance;
        p.isDefault = dests[i].isDefault != 0;
        if (!p.name.empty()) printers.push_back(p);
    }
    if (dests) c->freeDests(count, dests);
    std::stable_sort(printers.begin(), printers.end(),
                     [](const CupsPrinter &a, const CupsPrinter &b) { return a.isDefault > b.isDefault; });
    if (!printers.empty()) return true;
    const int status = c->lastError();
    error = status > kIppOkLast && status != kIppNotFound
                ? "no print server answers; check that the CUPS service runs."
                : "no printer is set up.";
    return false;
}

bool cupsPrintPdf(const std::string &printer, const std::vector<uint8_t> &pdf,
                  const char *title, std::string &error) {
    CupsLibrary *c = cups(error);
    if (c == nullptr) return false;
    // The queue's own name: an instance's options are the server's to add.
    const std::string queue = printer.substr(0, printer.find('/'));
    // Neither scaled to the paper nor turned to fit it (CUPS's PDF filter turns a
    // landscape page on portrait paper unless asked not to).
    char scaling[] = "print-scaling", none[] = "none", noRotate[] = "nopdfAutoRotate",
         yes[] = "true";
    CupsOption options[] = {{scaling, none}, {noRotate, yes}};
    const int job = c->createJob(nullptr, queue.c_str(), title, 2, options);
    if (job <= 0) {
        error = "CUPS refused the job for " + printer + ": " + lastError(*c);
        return false;
    }
    const bool started =
        c->startDocument(nullptr, queue.c_str(), job, title, "application/pdf", 1) == kHttpContinue;
    const bool written = started && c->writeRequestData(nullptr, (const char *)pdf.data(),
                                                        pdf.size()) == kHttpContinue;
    // A started document is finished either way: that reads the server's answer.
    if (started && c->finishDocument(nullptr, queue.c_str()) <= kIppOkLast && written)
        return true;
    error = "CUPS could not take the picture for " + printer + ": " + lastError(*c);
    c->cancelJob(queue.c_str(), job);
    return false;
}
