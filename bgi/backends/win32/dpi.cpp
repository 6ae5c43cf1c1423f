// DPI awareness and monitor DPI, looked up at run time: the program runs on Windows
// versions without these functions too.
#include "backends/win32/dpi.h"

namespace {

template <typename Fn> Fn lookUp(const wchar_t *module, const char *name) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) handle = LoadLibraryW(module);
    return handle ? (Fn)(void *)GetProcAddress(handle, name) : nullptr;
}

// The DPI awareness contexts of Windows 10 (DPI_AWARENESS_CONTEXT_*).
const HANDLE kPerMonitorAwareV2 = (HANDLE)(LONG_PTR)-4;
const HANDLE kPerMonitorAware = (HANDLE)(LONG_PTR)-3;
constexpr int kProcessPerMonitorDpiAware = 2; // PROCESS_PER_MONITOR_DPI_AWARE
constexpr int kEffectiveDpi = 0;              // MDT_EFFECTIVE_DPI

} // namespace

void dpiBecomeAware(void) {
    using SetContext = BOOL(WINAPI *)(HANDLE);
    using SetAwareness = HRESULT(WINAPI *)(int);
    if (auto setContext = lookUp<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        if (setContext(kPerMonitorAwareV2) || setContext(kPerMonitorAware)) return;
        if (GetLastError() == ERROR_ACCESS_DENIED) return; // set already: an earlier window
    }
    if (auto setAwareness = lookUp<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness"))
        if (SUCCEEDED(setAwareness(kProcessPerMonitorDpiAware))) return;
    SetProcessDPIAware();
}

UINT dpiOfMonitor(HMONITOR monitor) {
    using GetForMonitor = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    UINT x = 0, y = 0;
    if (auto getDpi = lookUp<GetForMonitor>(L"shcore.dll", "GetDpiForMonitor"))
        if (SUCCEEDED(getDpi(monitor, kEffectiveDpi, &x, &y)) && x > 0) return x;
    HDC screen = GetDC(nullptr); // the system's DPI on Windows before 8.1
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? (UINT)dpi : 96;
}

SIZE dpiFrameSize(DWORD style, UINT dpi) {
    using AdjustForDpi = BOOL(WINAPI *)(RECT *, DWORD, BOOL, DWORD, UINT);
    RECT r{0, 0, 0, 0};
    auto adjust = lookUp<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (!(adjust && adjust(&r, style, FALSE, 0, dpi))) {
        r = {0, 0, 0, 0};
        AdjustWindowRectEx(&r, style, FALSE, 0);
    }
    return {r.right - r.left, r.bottom - r.top};
}
