// The Win32 backend, for 64-bit Windows (built with MinGW-w64, tested under Wine): a
// window thread of its own with its message loop, which shows the canvas (repainting it
// from its copy of the picture on WM_PAINT, whatever the main thread is doing), feeds
// the key queue, ends the process when the window is closed, and saves the picture from
// the system menu or with F12.
// What it cannot do: text has the built-in glyph table of size 1, enlarged by whole
// pixels, not an installed font; a path of 260 characters or more is refused by the
// Save dialog.
// Loaded at run time: the per-monitor DPI calls (user32's
// SetProcessDpiAwarenessContext and AdjustWindowRectExForDpi, shcore's
// SetProcessDpiAwareness), looked up by name where the system has them (dpi.cpp).
#include "core/backend.h"
#include "backends/win32/dib.h"
#include "backends/win32/dpi.h"
#include "platform/windows/errortext.h"
#include "backends/win32/keys.h"
#include "backends/win32/print.h"
#include "backends/win32/savedialog.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Posted or sent to the window by the main thread.
constexpr UINT kMsgPresent = WM_APP + 1;    // posted: the canvas changed
constexpr UINT kMsgPresentNow = WM_APP + 2; // posted: present, then signal the event
constexpr UINT kMsgRaise = WM_APP + 3;      // posted: come to the front
constexpr UINT kMsgClose = WM_APP + 4;      // posted: destroy the window, end the loop
// The system menu's own entries: ids below 0xF000, multiples of 16.
constexpr UINT kSaveCommand = 0x0110;
// The print entries, one for each of the core's widths (kCorePrintWidthsInches).
constexpr UINT kFirstPrintCommand = 0x0120;
constexpr UINT kCancelPrintCommand = 0x0150; // after the three print entries
const wchar_t *const kPrintLabels[3] = {L"Print 2 inches wide...", L"Print 4.5 inches wide...",
                                        L"Print 7 inches wide..."};
constexpr UINT_PTR kPresentTimer = 1;
constexpr UINT_PTR kNoticeTimer = 2; // the notice's time is over
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const wchar_t kClassName[] = L"BlotterwhimseyBgiWindow";

// `hwnd` is written by the window thread before it reports its start, then read by the
// main thread; the rest of the record belongs to the window thread alone.
struct Win32Window {
    HWND hwnd = nullptr;
    bool running = false; // main thread: a window thread runs
    HANDLE presented = nullptr; // signalled by the window thread after kMsgPresentNow

    // Window thread only.
    std::vector<uint8_t> frame; // the picture as last presented, rows padded to 4 bytes
    std::vector<uint8_t> shown; // the same with the notice over it, while one is up
    bool overlayShown = false;  // `shown` is what the window shows
    int width = 0, height = 0;
    int canvasWidth = 0, canvasHeight = 0; // as initwindow asked
    int scale = 1; // screen pixels a side per canvas pixel
    bool presentDue = false;
    DWORD lastPresent = 0;
};

Win32Window &state() {
    static Win32Window *instance = new Win32Window; // never destroyed: see coreEndProcess
    return *instance;
}

// --- Presenting ---

size_t frameStride(int width) { return ((size_t)width + 3) & ~(size_t)3; }

// Copies the changed area of the canvas into the frame, under the core's lock.
void copyRows(const uint8_t *pixels, int stride, const CoreArea &area, void *context) {
    Win32Window &w = *(Win32Window *)context;
    const int width = std::min(area.x + area.width, w.width) - area.x;
    if (width <= 0) return;
    const size_t frameRow = frameStride(w.width);
    for (int y = area.y; y < area.y + area.height && y < w.height; y++)
        memcpy(w.frame.data() + frameRow * y + area.x, pixels + (size_t)stride * y + area.x, (size_t)width);
}

// The frame for a canvas of this size, with all of the canvas in it.
void startFrame(Win32Window &w, int width, int height) {
    w.width = width;
    w.height = height;
    w.frame.assign(frameStride(width) * (size_t)height, 0);
    coreTakeDamage(true, copyRows, &w);
}

// Puts the frame on the window: within what the DC lets through (BeginPaint's DC: the
// part to repaint), and so only that.
void blit(Win32Window &w, HDC dc) {
    const std::vector<uint8_t> &frame = w.overlayShown ? w.shown : w.frame;
    if (frame.empty()) return;
    const PaletteDib dib = paletteDib(w.width, -w.height); // top-down: the canvas's rows
    if (w.scale == 1) {
        SetDIBitsToDevice(dc, 0, 0, (DWORD)w.width, (DWORD)w.height, 0, 0, 0, (UINT)w.height,
                          frame.data(), (const BITMAPINFO *)&dib, DIB_RGB_COLORS);
        return;
    }
    // Each pixel a square of whole screen pixels, repeated rather than blended.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, w.width * w.scale, w.height * w.scale, 0, 0, w.width, w.height,
                  frame.data(), (const BITMAPINFO *)&dib, DIB_RGB_COLORS, SRCCOPY);
}

// The notice up, or gone since the last present: `shown` is the frame with it drawn
// over, and all of the window is repainted; a timer presents again when it goes.
// False when no notice is up or was shown.
bool composeNotice(Win32Window &w) {
    const int left = coreNoticeMsLeft();
    if (left < 0 && !w.overlayShown) return false;
    w.overlayShown = false;
    std::vector<uint8_t> canvas;
    int width = 0, height = 0;
    coreCopyFrame(canvas, width, height);
    if (left >= 0 && width == w.width && height == w.height && coreDrawNotice(canvas, width, height)) {
        const size_t row = frameStride(width);
        w.shown.assign(row * (size_t)height, 0);
        for (int y = 0; y < height; y++)
            memcpy(w.shown.data() + row * y, canvas.data() + (size_t)width * y, (size_t)width);
        w.overlayShown = true;
        SetTimer(w.hwnd, kNoticeTimer, (UINT)left, nullptr);
    } else {
        KillTimer(w.hwnd, kNoticeTimer);
    }
    InvalidateRect(w.hwnd, nullptr, FALSE);
    UpdateWindow(w.hwnd);
    return true;
}

// Copies what drawing changed into the frame and has Windows repaint that part now.
void present(Win32Window &w) {
    corePresentStarted();
    const CoreArea area = coreTakeDamage(false, copyRows, &w);
    if (composeNotice(w)) {
        // repainted whole, the notice over the picture or taken off it
    } else if (area.width > 0 && area.height > 0) {
        const int k = w.scale;
        const RECT r{area.x * k, area.y * k, (area.x + area.width) * k, (area.y + area.height) * k};
        InvalidateRect(w.hwnd, &r, FALSE);
        UpdateWindow(w.hwnd); // WM_PAINT, at once
    }
    GdiFlush();
    w.presentDue = false;
    w.lastPresent = GetTickCount();
    KillTimer(w.hwnd, kPresentTimer);
}

// Repaints what Windows asks for from the frame. Drawing not yet in the frame has a
// present on its way.
void paint(Win32Window &w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w.hwnd, &ps);
    blit(w, dc);
    EndPaint(w.hwnd, &ps);
}

// How long the loop may sleep before a due present: 0 when it is due now.
DWORD msUntilPresent(const Win32Window &w) {
    if (!w.presentDue) return INFINITE;
    return coreMsUntilPresent(GetTickCount() - w.lastPresent);
}

void addSaveEntry(HWND hwnd) {
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kSaveCommand, L"Save image as...");
    for (UINT i = 0; i < 3; i++)
        AppendMenuW(menu, MF_STRING, kFirstPrintCommand + 16 * i, kPrintLabels[i]);
}

// A print entry of the system menu: true when `command` is one.
bool printFromMenu(UINT command) {
    for (UINT i = 0; i < 3; i++) {
        if (command != kFirstPrintCommand + 16 * i) continue;
        corePrintPicture(kCorePrintWidthsInches[i], nullptr); // the Print dialog asks
        return true;
    }
    return false;
}

// The system menu's last entry is "Cancel printing" while a print is under way, and
// only then.
void offerCancel(HMENU menu) {
    const bool offered = GetMenuState(menu, kCancelPrintCommand, MF_BYCOMMAND) != (UINT)-1;
    if (corePrintJobRunning() && !offered)
        AppendMenuW(menu, MF_STRING, kCancelPrintCommand, L"Cancel printing");
    if (!corePrintJobRunning() && offered) DeleteMenu(menu, kCancelPrintCommand, MF_BYCOMMAND);
}

void changeDpi(Win32Window &w, UINT dpi, const RECT &suggested);

// The entries of ours in the system menu; false for Windows' own.
bool systemMenuCommand(HWND hwnd, UINT command) {
    if (command == kSaveCommand) {
        saveWithDialog(hwnd);
        return true;
    }
    if (command == kCancelPrintCommand) {
        coreCancelPrintJob();
        return true;
    }
    return printFromMenu(command);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Window &w = state();
    switch (message) {
    case WM_PAINT: paint(w); return 0;
    case WM_ERASEBKGND: return 1; // the paint covers every pixel
    case WM_CHAR:
    case WM_KEYDOWN:
        coreApplyKeyEffect(keyCodesForMessage(message, wParam, lParam));
        return 0;
    case WM_INITMENUPOPUP:
        if (HIWORD(lParam)) offerCancel((HMENU)wParam); // the system menu
        break;
    case WM_SYSKEYDOWN:
        // F10 would put the window in menu mode and swallow the next command key.
        if (wParam == VK_F10) return 0;
        break;
    case WM_SYSCOMMAND:
        if (systemMenuCommand(hwnd, (UINT)(wParam & 0xFFF0))) return 0;
        break;
    case WM_CLOSE:
        // Ends the program at once, also in the middle of a command.
        if (coreCloseEndsProcess()) coreEndProcess(0);
        return 0;
    case kMsgPresent:
        w.presentDue = true;
        // The backstop for modal loops (menus, dialogs), which run instead of ours.
        SetTimer(hwnd, kPresentTimer, kCoreFrameMs, nullptr);
        return 0;
    case WM_TIMER:
        if (wParam == kPresentTimer || wParam == kNoticeTimer) {
            present(w);
            return 0;
        }
        break;
    case kMsgPresentNow:
        present(w);
        SetEvent((HANDLE)lParam);
        return 0;
    case kMsgRaise:
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
        return 0;
    case WM_DPICHANGED:
        changeDpi(w, HIWORD(wParam), *(const RECT *)lParam);
        return 0;
    case kMsgClose: DestroyWindow(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerClass(std::string &error) {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(nullptr, (LPCWSTR)IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) {
        error = win32ErrorText(GetLastError());
        return false;
    }
    registered = true;
    return true;
}

// Where the window goes and how large it is, in the screen's pixels, for its corner at
// (x, y) on a monitor of `dpi` and work area `work`: the canvas at the largest whole
// scale at which the window with its frame fits between that corner and the work
// area's right and bottom edges.
struct Placement {
    int x, y, width, height, scale;
};

Placement place(int x, int y, int canvasWidth, int canvasHeight, UINT dpi, const RECT &work) {
    const SIZE frame = dpiFrameSize(kStyle, dpi);
    const int scale = coreWindowScale(dpi / 96.0, work.right - x - frame.cx,
                                      work.bottom - y - frame.cy, canvasWidth, canvasHeight);
    return {x, y, canvasWidth * scale + frame.cx, canvasHeight * scale + frame.cy, scale};
}

RECT workArea(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) return info.rcWork;
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The window with its top-left corner (its frame's) at the asked position on the
// primary monitor, whose DPI sets its scale.
HWND createWindow(const BackendWindowParams &params, std::string &error) {
    if (!registerClass(error)) return nullptr;
    Win32Window &w = state();
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // The position is given in the desktop's units (what Windows gives a program that
    // is not DPI aware).
    const UINT dpi = dpiOfMonitor(primary);
    const Placement p = place(MulDiv(params.left, (int)dpi, 96), MulDiv(params.top, (int)dpi, 96),
                              params.width, params.height, dpi, workArea(primary));
    w.canvasWidth = params.width;
    w.canvasHeight = params.height;
    w.scale = p.scale;
    HWND hwnd = CreateWindowExW(0, kClassName, win32Widen(params.title).c_str(), kStyle, p.x, p.y,
                                p.width, p.height, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    if (hwnd == nullptr) error = win32ErrorText(GetLastError());
    return hwnd;
}

// Moved to a monitor of another DPI: the scale for that monitor, the window where
// Windows suggests.
void changeDpi(Win32Window &w, UINT dpi, const RECT &suggested) {
    const Placement p = place(suggested.left, suggested.top, w.canvasWidth, w.canvasHeight, dpi,
                              workArea(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST)));
    w.scale = p.scale;
    SetWindowPos(w.hwnd, nullptr, suggested.left, suggested.top, p.width, p.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(w.hwnd, nullptr, FALSE);
}

// Waits for messages and presents when due, until the window is destroyed.
void messageLoop(Win32Window &w) {
    for (;;) {
        const DWORD wait = msUntilPresent(w);
        if (wait == 0) {
            present(w);
            continue;
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void runWindow(const BackendWindowParams &params) {
    Win32Window &w = state();
    std::string error;
    HWND hwnd = createWindow(params, error);
    if (hwnd == nullptr) {
        coreWindowStartDone(false, error);
        return;
    }
    w.hwnd = hwnd;
    w.presentDue = false;
    startFrame(w, params.width, params.height);
    addSaveEntry(hwnd);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd); // paints the canvas as it is before initwindow returns
    GdiFlush();
    if (coreWindowStartDone(true, "")) messageLoop(w);
    else DestroyWindow(hwnd); // the main thread gave up on it
}

} // namespace

bool backendOpen(const BackendWindowParams &params, std::string &error) {
    Win32Window &w = state();
    // Pixels are screen pixels, also where the desktop is scaled: the window scales the
    // picture by whole numbers itself.
    dpiBecomeAware();
    w.hwnd = nullptr;
    if (coreStartWindowThread(runWindow, params, false, kCoreWindowStartLimitMs, error) !=
        WINDOW_STARTED)
        return false;
    w.running = true;
    return true;
}

void backendClose(void) {
    Win32Window &w = state();
    if (!w.running) return;
    PostMessageW(w.hwnd, kMsgClose, 0, 0);
    coreJoinWindowThread();
    w.running = false;
    w.hwnd = nullptr;
}

void backendPresentSoon(void) { PostMessageW(state().hwnd, kMsgPresent, 0, 0); }

void backendPresentPromptly(void) { backendPresentSoon(); }

// Posted, not sent: a sent message would be handled before the messages already
// waiting, keys among them, and the caller could not tell what came before it.
void backendPresentNow(void) {
    Win32Window &w = state();
    if (w.presented == nullptr) w.presented = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (w.presented != nullptr &&
        PostMessageW(w.hwnd, kMsgPresentNow, 0, (LPARAM)w.presented))
        WaitForSingleObject(w.presented, INFINITE);
}

// The present is handled after every message already waiting.
void backendSyncEvents(void) { backendPresentNow(); }

void backendRaise(void) { PostMessageW(state().hwnd, kMsgRaise, 0, 0); }

void *backendHandle(void) { return state().hwnd; }

bool backendPrintPicture(double widthInches, const char *, std::string &printer,
                         std::string &error) {
    return printWithDialog(state().hwnd, widthInches, printer, error);
}

bool backendShowError(const char *text) {
    const int answer = MessageBoxW(nullptr, win32Widen(text).c_str(), L"Error",
                                   MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return answer > 0;
}

void backendDelay(int ms) { Sleep((DWORD)ms); }

void backendWaitForKey(int ms) { coreWaitForKey(ms); }
