// The picture goes to the printer as an 8-bit DIB of the 16 colours, stretched by the
// printer's driver to the chosen width in the printer's own pixels.
#include "backends/win32/print.h"

#include "core/backend.h"
#include "backends/win32/dib.h"

#include <commdlg.h>
#include <winspool.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The canvas as a bottom-up DIB (the layout every printer driver takes), rows padded
// to 4 bytes.
std::vector<uint8_t> canvasDib(PaletteDib &dib, int &width, int &height) {
    std::vector<uint8_t> frame;
    coreCopyFrame(frame, width, height);
    const size_t stride = ((size_t)width + 3) & ~(size_t)3;
    std::vector<uint8_t> bits(stride * (size_t)height, 0);
    for (int y = 0; y < height; y++)
        memcpy(bits.data() + stride * (size_t)(height - 1 - y), frame.data() + (size_t)width * y,
               (size_t)width);
    dib = paletteDib(width, height);
    return bits;
}

std::string dialogError(DWORD error) {
    if (error == PDERR_NODEFAULTPRN || error == PDERR_NODEVICES) return "no printer is set up.";
    char text[64];
    snprintf(text, sizeof text, "the Print dialog failed (error 0x%04lX).", (unsigned long)error);
    return text;
}

// A print handed to the print thread: the printer's device context, which only the job
// uses from then on, and the picture as it was when the user chose to print.
struct PrintJob {
    HDC dc = nullptr;
    double widthInches = 0;
    std::string printer;
    PaletteDib dib;
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
};

bool stopped() { return corePrintCancelled().load(); }

// One page with the picture on it; false with the reason. A cancel between the
// spooler's steps withdraws the document.
bool printPage(PrintJob &job, std::string &error) {
    HDC dc = job.dc;
    const PaletteDib &dib = job.dib;
    const int width = job.width, height = job.height;
    const double widthInches = job.widthInches;
    const std::vector<uint8_t> &bits = job.bits;
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    if (width <= 0 || height <= 0 || dpiX <= 0 || dpiY <= 0) {
        error = "the printer gave no resolution.";
        return false;
    }
    const int destWidth = (int)std::lround(widthInches * dpiX);
    const int destHeight = (int)std::lround(widthInches * height / width * dpiY);
    // Centred on the printable area (the device's own pixels, from its top-left corner);
    // a picture wider than the area starts at its edge.
    const int left = std::max(0, (GetDeviceCaps(dc, HORZRES) - destWidth) / 2);
    const int top = std::max(0, (GetDeviceCaps(dc, VERTRES) - destHeight) / 2);
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = L"Blotterwhimsey";
    if (StartDocW(dc, &doc) <= 0) {
        error = "the printer did not start the document.";
        return false;
    }
    bool printed = !stopped() && StartPage(dc) > 0;
    printed = printed && !stopped() && StretchDIBits(dc, left, top, destWidth, destHeight, 0, 0, width, height,
                                       bits.data(), (const BITMAPINFO *)&dib, DIB_RGB_COLORS,
                                       SRCCOPY) != (int)GDI_ERROR;
    printed = EndPage(dc) > 0 && printed;
    if (!printed || stopped()) {
        AbortDoc(dc);
        error = "the printer did not take the picture.";
        return false;
    }
    if (EndDoc(dc) <= 0) {
        error = "the printer did not finish the document.";
        return false;
    }
    return true;
}

// Whether any printer is set up, local or connected. Wine's Print dialog, without one,
// shows a notice of its own and then reports a cancel.
bool anyPrinter() {
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed,
                  &count);
    return needed > 0;
}

// The printer that the dialog chose, as UTF-8; empty when it names none.
std::string chosenPrinter(HGLOBAL devNames) {
    const DEVNAMES *names = devNames ? (const DEVNAMES *)GlobalLock(devNames) : nullptr;
    if (names == nullptr) return "";
    const wchar_t *device = (const wchar_t *)names + names->wDeviceOffset;
    const int size = WideCharToMultiByte(CP_UTF8, 0, device, -1, nullptr, 0, nullptr, nullptr);
    std::string name(size > 1 ? (size_t)size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, device, -1, name.data(), size, nullptr, nullptr);
    GlobalUnlock(devNames);
    return name;
}

// On the print thread: the page, then the notice or the box.
void runPrintJob(void *context) {
    PrintJob *job = (PrintJob *)context;
    std::string error;
    const bool printed = printPage(*job, error);
    DeleteDC(job->dc);
    if (!stopped()) corePrintFinished(job->widthInches, printed, job->printer, error);
    delete job;
}

// Hands the chosen printer's device context to the print thread; false with the reason
// (the context then deleted here).
bool startPrintJob(HDC dc, double widthInches, const std::string &printer, std::string &error) {
    PrintJob *job = new (std::nothrow) PrintJob;
    error = "out of memory.";
    if (job != nullptr) {
        job->dc = dc;
        job->widthInches = widthInches;
        job->printer = printer.empty() ? "chosen in the Print dialog" : printer;
        job->bits = canvasDib(job->dib, job->width, job->height);
        if (coreStartPrintJob(runPrintJob, job, error)) return true;
    }
    delete job;
    DeleteDC(dc);
    return false;
}

} // namespace

bool printWithDialog(HWND owner, double widthInches, std::string &printer, std::string &error) {
    printer.clear();
    if (corePrintJobRunning()) {
        error = "a print is still under way.";
        return false;
    }
    if (!anyPrinter()) {
        error = "no printer is set up.";
        return false;
    }
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // PD_NOWARNING: without a printer our own box says so, once.
    dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE |
                   PD_NOWARNING;
    dialog.nCopies = 1;
    if (!PrintDlgW(&dialog)) {
        const DWORD code = CommDlgExtendedError();
        if (code == 0) return true; // cancelled
        error = dialogError(code);
        return false;
    }
    // The spooling goes on on the print thread, which says how it ended; `printer` stays
    // empty, so the core says nothing yet.
    const bool started = dialog.hDC != nullptr &&
                         startPrintJob(dialog.hDC, widthInches, chosenPrinter(dialog.hDevNames), error);
    if (dialog.hDC == nullptr) error = "the Print dialog gave no printer.";
    if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    return started;
}
