// Printing through CUPS, with its client library loaded when first needed: the
// program runs, unchanged, where CUPS is not installed, and says so when asked to print.
// Every call talks to the server over a connection of its own with a deadline, so a
// server that does not answer costs seconds, never minutes; the caller's thread waits
// that long, so callers run it off the window thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CupsPrinter {
    std::string name;       // the queue's name (with "/instance" for an instance)
    bool isDefault = false; // the user's or the server's default destination
};

// How long a call may take: the connection must be made within `connectMs`, and the
// whole call gives up `wholeMs` after it began (libcups may take a second more to
// end its request). It also gives up soon after `cancel`
// (when given) is set, from any thread.
struct CupsLimits {
    int connectMs = 3000;
    int wholeMs = 8000;
    const std::atomic<bool> *cancel = nullptr;
};

enum CupsResult { CUPS_DONE, CUPS_FAILED, CUPS_CANCELLED };

// The destinations this user can print to, the default first; CUPS_FAILED with the
// reason when there is none or the server cannot be asked (not installed, not found,
// refused, no answer in time).
CupsResult cupsListPrinters(std::vector<CupsPrinter> &printers, std::string &error,
                            const CupsLimits &limits);
// Sends the PDF document `pdf` to `printer` as one job titled `title`, its size kept
// (no scaling to the paper); CUPS_FAILED with the reason. A job given up or cancelled
// before the server took all of it makes no job.
CupsResult cupsPrintPdf(const std::string &printer, const std::vector<uint8_t> &pdf,
                        const char *title, std::string &error, const CupsLimits &limits);
