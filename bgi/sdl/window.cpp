// The SDL2 backend: the window on a thread of its own, which presents the core's canvas
// and turns keyboard events into key codes. The drawing thread reaches it only through
// SDL user events, which SDL lets any thread push.
#include "backend.h"
#include "convert.h"
#include "keys.h"
#include "popup.h"
#include "x11.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <SDL_syswm.h> // last: it brings in the platform's window headers

namespace {


// What the drawing thread asks of the window thread, as the code of a user event.
enum WindowRequest { REQUEST_PRESENT, REQUEST_RAISE, REQUEST_CLOSE };

// Who owns what: `requestEvent` and `frame` are set before the window thread starts or
// belong to it alone; the rest is guarded by `lock`.
struct SdlWindow {
    std::mutex lock;
    std::condition_variable presented;
    void *handle = nullptr;
    uint64_t presentsAsked = 0; // tickets of backendPresentNow
    uint64_t presentsDone = 0;
    bool running = false;
    Uint32 requestEvent = (Uint32)-1;
    std::vector<uint8_t> frame; // the window thread's copy of the picture it presents
    int scale = 1;              // screen pixels a side per canvas pixel
    // Window thread only: the window while its event loop runs, for message boxes that
    // the window's own commands show on that thread.
    SDL_Window *serving = nullptr;
};

// Set when the display refused us: a message box would only try it again (and have the
// X libraries print their own reason a second time).
std::atomic<bool> displayUnusable{false};

thread_local bool onWindowThread = false;

SdlWindow &sdl() {
    static SdlWindow *instance = new SdlWindow; // never destroyed, as the core's layer
    return *instance;
}

bool envSet(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && *value != '\0';
}

bool driverChosen() { return envSet("SDL_VIDEODRIVER"); }

// SDL's reason for the last failure. SDL keeps its text in memory of its own, and has
// none (a null pointer) when that memory could not be had.
std::string sdlError() {
    const char *text = SDL_GetError();
    return text != nullptr ? text : "out of memory.";
}

bool displayExists() {
#if defined(__linux__) || defined(__FreeBSD__)
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

bool headlessDriver(const char *name) {
    return name != nullptr && (strcmp(name, "dummy") == 0 || strcmp(name, "offscreen") == 0);
}

void requestFromWindow(WindowRequest request, uint64_t ticket = 0) {
    SDL_Event event;
    SDL_zero(event);
    event.type = sdl().requestEvent;
    event.user.code = request;
    event.user.data1 = (void *)(uintptr_t)ticket;
    SDL_PushEvent(&event);
}

// --- The window thread ---

// Every pixel of the surface, each canvas pixel a square of `scale` x `scale`, for any
// bytes per pixel and a surface of any size.
void convertAnyDepth(SDL_Surface *surface, const std::vector<uint8_t> &frame, int width,
                     int height, const Uint32 mapped[16], int scale) {
    const int bpp = surface->format->BytesPerPixel;
    const int w = std::min(width * scale, surface->w), h = std::min(height * scale, surface->h);
    for (int y = 0; y < h; y++) {
        const uint8_t *src = frame.data() + (size_t)(y / scale) * width;
        uint8_t *dst = (uint8_t *)surface->pixels + (size_t)y * surface->pitch;
        for (int x = 0; x < w; x++) memcpy(dst + x * bpp, &mapped[src[x / scale] & 15], bpp);
    }
}

void present(SDL_Window *window) {
    corePresentStarted();
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    // Copy under the core's lock, convert outside it: drawing waits only for a memcpy.
    SdlWindow &W = sdl();
    std::vector<uint8_t> &frame = W.frame;
    int width, height;
    coreCopyFrame(frame, width, height);
    popupDrawOver(frame, width, height);
    Uint32 mapped[16];
    for (int i = 0; i < 16; i++)
        mapped[i] = SDL_MapRGB(surface->format, kBgiPalette[i] >> 16,
                               (kBgiPalette[i] >> 8) & 0xFF, kBgiPalette[i] & 0xFF);
    if (surface->format->BytesPerPixel == 4 && surface->w == width * W.scale &&
        surface->h == height * W.scale)
        convertFrameScaled(frame.data(), width, height, (uint8_t *)surface->pixels,
                           (size_t)surface->pitch, mapped, W.scale);
    else
        convertAnyDepth(surface, frame, width, height, mapped, W.scale);
    SDL_UpdateWindowSurface(window);
}

// Presents through SDL's window surface, or through Xlib where SDL cannot draw into
// the screen's pixel format.
void show(SDL_Window *window) {
    if (x11PresenterActive())
        x11Present(sdl().scale);
    else
        present(window);
}

bool isCloseEvent(const SDL_Event &e) {
    return e.type == SDL_QUIT ||
           (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
}

bool isRepaintEvent(const SDL_Event &e) {
    return e.type == SDL_WINDOWEVENT &&
           (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED);
}

// The event with the pointer's place in canvas pixels, as the menu drawn over the
// canvas takes it.
SDL_Event inCanvasPixels(SDL_Event e, int scale) {
    if (scale <= 1) return e;
    if (e.type == SDL_MOUSEMOTION) e.motion.x /= scale, e.motion.y /= scale;
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
        e.button.x /= scale, e.button.y /= scale;
    return e;
}

// Tells backendPresentNow that the present it asked for with this ticket is done.
void finishTicket(uint64_t ticket) {
    if (ticket == 0) return;
    SdlWindow &W = sdl();
    {
        std::lock_guard<std::mutex> guard(W.lock);
        W.presentsDone = std::max(W.presentsDone, ticket);
    }
    W.presented.notify_all();
}

// Serves the window until backendClose asks it to close. Drawing wakes it to present. A
// burst of drawing is shown once it pauses for a moment, and at least once a frame while
// it goes on, so that presenting neither lags behind a command nor starves the drawing.
void eventLoop(SDL_Window *window) {
    uint32_t lastPresent = 0;
    bool presentDue = false;
    auto presentNow = [&] {
        show(window);
        lastPresent = SDL_GetTicks();
        presentDue = false;
    };
    for (;;) {
        SDL_Event e;
        if (presentDue) {
            const uint32_t wait = coreMsUntilPresent(SDL_GetTicks() - lastPresent);
            if (wait == 0) {
                presentNow();
                continue;
            }
            if (!SDL_WaitEventTimeout(&e, (int)wait)) continue;
        } else if (!SDL_WaitEvent(&e)) {
            continue;
        }
        if (isCloseEvent(e)) {
            if (coreCloseEndsProcess()) coreEndProcess(0);
        } else if (isRepaintEvent(e)) {
            presentNow();
        } else if (e.type == sdl().requestEvent) {
            if (e.user.code == REQUEST_CLOSE) return;
            if (e.user.code == REQUEST_PRESENT) {
                const uint64_t ticket = (uint64_t)(uintptr_t)e.user.data1;
                if (ticket != 0)
                    presentNow();
                else
                    presentDue = true;
                finishTicket(ticket);
            }
            if (e.user.code == REQUEST_RAISE) {
                SDL_RaiseWindow(window);
                SDL_SetWindowInputFocus(window);
            }
        } else if (e.type == SDL_SYSWMEVENT) {
            x11CheckDestroyed(e);
        } else if (const PopupResult menu = popupTakeEvent(inCanvasPixels(e, sdl().scale));
                   menu != POPUP_PASSED) {
            if (menu == POPUP_CHANGED) {
                presentNow();
                if (popupRunPending()) presentNow();
            }
        } else {
            coreApplyKeyEffect(keyEffectOfEvent(e));
        }
    }
}

void *nativeHandle(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info)) {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (info.subsystem == SDL_SYSWM_X11) return (void *)(uintptr_t)info.info.x11.window;
#endif
    }
    return (void *)window; // drivers without a native window: the SDL window stands in
}

// Tells backendOpen how the start went; false when it has stopped waiting.
bool finishStart(bool opened, const std::string &error, void *handle) {
    SdlWindow &W = sdl();
    {
        std::lock_guard<std::mutex> guard(W.lock);
        W.handle = handle;
    }
    return coreWindowStartDone(opened, error);
}

void failStart(const std::string &error) { finishStart(false, error, nullptr); }

// The window, shown, on the X screen that DISPLAY names. SDL puts a window on the first
// of its displays whose area holds the window's position, and separate X screens all
// start at (0, 0); so elsewhere the window is made on each display in turn until it
// lands on the named screen.
SDL_Window *createWindow(const BackendWindowParams &params, const std::string &title) {
    SDL_Window *window = SDL_CreateWindow(title.c_str(), params.left, params.top, params.width,
                                          params.height, SDL_WINDOW_HIDDEN);
    for (int display = 0; window != nullptr && !x11OnNamedScreen(window); display++) {
        SDL_DestroyWindow(window);
        if (display == SDL_GetNumVideoDisplays()) {
            SDL_SetError("SDL knows no display on the X screen that DISPLAY names");
            return nullptr;
        }
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED_DISPLAY(display),
                                  SDL_WINDOWPOS_UNDEFINED_DISPLAY(display), params.width,
                                  params.height, SDL_WINDOW_HIDDEN);
        if (window != nullptr) SDL_SetWindowPosition(window, params.left, params.top);
    }
    if (window != nullptr) SDL_ShowWindow(window);
    return window;
}

// Whether the window can be drawn: through SDL's window surface, else through Xlib,
// in the window's visual or, where that cannot show the 16 colours exactly, in a new
// window of a visual that can.
bool startPresenting(SDL_Window *&window, const BackendWindowParams &params,
                     const std::string &title, std::string &error) {
    if (SDL_GetWindowSurface(window) != nullptr) {
        std::string note;
        if (!x11ExactColours(window, note)) coreMessage(note.c_str());
        return true;
    }
    error = sdlError();
    if (!x11InUse()) return false;
    if (x11PresenterStart(window, error)) return true;
    if (!x11ChooseExactVisual(window)) return false;
    SDL_DestroyWindow(window);
    window = createWindow(params, title);
    if (window == nullptr) {
        error = sdlError();
        return false;
    }
    return x11PresenterStart(window, error);
}

// Opens SDL's video on X11 after checking the display, so that a display that cannot
// be used is named with its reason, and SDL tries no other driver meanwhile.
bool startVideo(std::string &error) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (x11InUse()) {
        if (!x11CheckDisplay(error)) {
            displayUnusable = true;
            return false;
        }
        x11PrepareVideo();
        x11HandleErrors();
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    x11EndCheck(); // SDL has its own connection now, or none
    if (!started) {
        error = sdlError();
        if (x11InUse() && !x11CheckDisplay(error)) displayUnusable = true; // gone meanwhile
        x11EndCheck();
        return false;
    }
    // SDL falls back to an invisible driver when no display answers; that is no window.
    if (!driverChosen() && headlessDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display is available.";
        return false;
    }
    return true;
}

// The desktop's scale: GDK_SCALE where the user sets it, else the X resources' Xft.dpi.
double desktopScale() {
    if (const char *gdk = getenv("GDK_SCALE")) {
        char *end = nullptr;
        const long scale = strtol(gdk, &end, 10);
        if (end != gdk && *end == '\0' && scale >= 1 && scale <= kCoreMaxScale) return (double)scale;
    }
    return x11InUse() ? x11XftScale() : 1.0;
}

// The window's scale on the display that it opens on (SDL's first: the named screen).
int windowScale(const BackendWindowParams &params) {
    SDL_Rect work;
    if (SDL_GetDisplayUsableBounds(0, &work) != 0) return 1;
    return coreWindowScale(desktopScale(), work.w, work.h, params.width, params.height);
}

void runWindow(const BackendWindowParams &canvas) {
    onWindowThread = true;
    const std::string title = canvas.title;
    std::string error;
    if (!startVideo(error)) return failStart(error);
    SdlWindow &W = sdl();
    if (W.requestEvent == (Uint32)-1) W.requestEvent = SDL_RegisterEvents(1);
    // The window in screen pixels: the canvas at the scale, at the position asked.
    W.scale = windowScale(canvas);
    BackendWindowParams params = canvas;
    params.width *= W.scale;
    params.height *= W.scale;
    SDL_Window *window = createWindow(params, title);
    if (window == nullptr || !startPresenting(window, params, title, error)) {
        if (window == nullptr) error = sdlError();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return failStart(error);
    }
    show(window);
    x11WindowOpened(window);
    if (finishStart(true, "", nativeHandle(window))) {
        W.serving = window;
        eventLoop(window);
        W.serving = nullptr;
    }
    x11WindowClosed();
    x11PresenterStop();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

// --- The backend interface ---

bool backendOpen(const BackendWindowParams &params, std::string &error) {
    if (!driverChosen() && !displayExists()) {
        error = "no display is available (DISPLAY is not set).";
        return false;
    }
    std::string why;
    switch (coreStartWindowThread(runWindow, params, kCoreWindowStartLimitMs, why)) {
    case WINDOW_STARTED: break;
    case WINDOW_START_TIMED_OUT:
        displayUnusable = true; // a message box would wait on the display as well
        x11RestoreStandardError();
        error = why;
        return false;
    case WINDOW_START_FAILED: error = why; return false;
    }
    SdlWindow &W = sdl();
    std::lock_guard<std::mutex> guard(W.lock);
    W.running = true;
    return true;
}

void backendClose(void) {
    SdlWindow &W = sdl();
    {
        std::lock_guard<std::mutex> guard(W.lock);
        W.running = false;
        W.handle = nullptr;
    }
    W.presented.notify_all();
    requestFromWindow(REQUEST_CLOSE);
    coreJoinWindowThread();
}

void backendPresentSoon(void) { requestFromWindow(REQUEST_PRESENT); }

void backendPresentNow(void) {
    SdlWindow &W = sdl();
    std::unique_lock<std::mutex> guard(W.lock);
    if (!W.running) return;
    const uint64_t ticket = ++W.presentsAsked;
    guard.unlock();
    requestFromWindow(REQUEST_PRESENT, ticket);
    guard.lock();
    W.presented.wait(guard, [&] { return W.presentsDone >= ticket || !W.running; });
}

void backendRaise(void) { requestFromWindow(REQUEST_RAISE); }

void *backendHandle(void) {
    SdlWindow &W = sdl();
    std::lock_guard<std::mutex> guard(W.lock);
    return W.handle;
}

bool backendShowError(const char *text) {
    const bool canShow = displayExists() && !displayUnusable &&
                         !headlessDriver(getenv("SDL_VIDEODRIVER"));
    if (!canShow) return false;
    // From the window's own commands (its menu, its dialogs): a box of the window, on the
    // thread that runs SDL's video, while the picture waits.
    if (onWindowThread && sdl().serving != nullptr)
        return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, sdl().serving) == 0;
    // Without a window, the box gets a process of its own that the layer can give up on.
    // With one, SDL's video shares its X connection with whatever it forks, so the box
    // is SDL's own, in this process.
    if (x11InUse() && SDL_WasInit(SDL_INIT_VIDEO) == 0) return x11ShowErrorBox(text);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr) == 0;
}

void backendDelay(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void backendWaitForKey(int ms) { coreWaitForKey(ms); }

bool backendPrintPicture(double widthInches, std::string &error) {
    return popupPrintPicture(widthInches, error);
}
