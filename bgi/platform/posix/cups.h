// Printing through CUPS, with its client library loaded when first needed: the
// program runs, unchanged, where CUPS is not installed, and says so when asked to print.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CupsPrinter {
    std::string name;       // the queue's name (with "/instance" for an instance)
    bool isDefault = false; // the user's or the server's default destination
};

// The destinations this user can print to, the default first; false with the reason
// when there is none or CUPS cannot be asked (not installed, no server).
bool cupsListPrinters(std::vector<CupsPrinter> &printers, std::string &error);
// Sends the PDF document `pdf` to `printer` as one job titled `title`, its size kept
// (no scaling to the paper); false with the reason.
bool cupsPrintPdf(const std::string &printer, const std::vector<uint8_t> &pdf,
                  const char *title, std::string &error);
