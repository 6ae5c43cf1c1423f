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

// One page with the picture on it; false with the reason.
bool printPage(HDC dc, double widthInches, std::string &error) {
    PaletteDib dib;
    int width = 0, height = 0;
    const std::vector<uint8_t> bits = canvasDib(dib, width, height);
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
    bool printed = StartPage(dc) > 0;
    printed = printed && StretchDIBits(dc, left, top, destWidth, destHeight, 0, 0, width, height,
                                       bits.data(), (const BITMAPINFO *)&dib, DIB_RGB_COLORS,
                                       SRCCOPY) != (int)GDI_ERROR;
    printed = EndPage(dc) > 0 && printed;
    if (!printed) {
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

} // namespace

bool printWithDialog(HWND owner, double widthInches, std::string &printer, std::string &error) {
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
    const bool printed = dialog.hDC != nullptr && printPage(dialog.hDC, widthInches, error);
    if (dialog.hDC == nullptr) error = "the Print dialog gave no printer.";
    if (printed) printer = chosenPrinter(dialog.hDevNames);
    if (printed && printer.empty()) printer = "chosen in the Print dialog";
    if (dialog.hDC) DeleteDC(dialog.hDC);
    if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    return printed;
}
