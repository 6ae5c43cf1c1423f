// The SDL2 backend: the window on a thread of its own, which presents the core's canvas
// and turns keyboard events into key codes. The drawing thread reaches it only through
// SDL user events, which SDL lets any thread push.
#include "backend.h"
#include "convert.h"
#include "keys.h"
#include "save.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <SDL_syswm.h> // last: it brings in the platform's window headers

namespace {

constexpr uint32_t kFrameMs = 16; // the longest a burst of drawing goes unshown
constexpr uint32_t kQuietMs = 1;  // a pause in drawing this long ends a burst

// What the drawing thread asks of the window thread, as the code of a user event.
enum WindowRequest { REQUEST_PRESENT, REQUEST_RAISE, REQUEST_CLOSE };

// Who owns what: `thread`, `requestEvent` and `frame` are set before the window thread
// starts or belong to it alone; the rest is guarded by `lock`.
struct SdlWindow {
    std::mutex lock;
    std::condition_variable startDone;
    std::condition_variable presented;
    int startState = 0; // 0 while the window thread starts, 1 opened, -1 failed
    std::string startError;
    void *handle = nullptr;
    uint64_t presentsAsked = 0; // tickets of backendPresentNow
    uint64_t presentsDone = 0;
    bool running = false;
    std::thread thread;
    Uint32 requestEvent = (Uint32)-1;
    std::vector<uint8_t> frame; // the window thread's copy of the picture it presents
};

SdlWindow &sdl() {
    static SdlWindow *instance = new SdlWindow; // never destroyed, as the core's layer
    return *instance;
}

bool envSet(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && *value != '\0';
}

bool driverChosen() { return envSet("SDL_VIDEODRIVER"); }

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

void present(SDL_Window *window) {
    corePresentStarted();
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    // Copy under the core's lock, convert outside it: drawing waits only for a memcpy.
    std::vector<uint8_t> &frame = sdl().frame;
    int width, height;
    coreCopyFrame(frame, width, height);
    Uint32 mapped[16];
    for (int i = 0; i < 16; i++)
        mapped[i] = SDL_MapRGB(surface->format, kBgiPalette[i] >> 16,
                               (kBgiPalette[i] >> 8) & 0xFF, kBgiPalette[i] & 0xFF);
    const int bpp = surface->format->BytesPerPixel;
    const int w = std::min(width, surface->w), h = std::min(height, surface->h);
    for (int y = 0; y < h; y++) {
        const uint8_t *src = frame.data() + (size_t)y * width;
        uint8_t *dst = (uint8_t *)surface->pixels + (size_t)y * surface->pitch;
        if (bpp == 4) {
            convertFrame(src, (uint32_t *)dst, (size_t)w, mapped);
        } else {
            for (int x = 0; x < w; x++) memcpy(dst + x * bpp, &mapped[src[x] & 15], bpp);
        }
    }
    SDL_UpdateWindowSurface(window);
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
        present(window);
        lastPresent = SDL_GetTicks();
        presentDue = false;
    };
    for (;;) {
        SDL_Event e;
        if (presentDue) {
            const uint32_t quiet = coreMsSinceDrawn();
            const uint32_t since = SDL_GetTicks() - lastPresent;
            if (quiet >= kQuietMs || since >= kFrameMs) {
                presentNow();
                continue;
            }
            const uint32_t wait = std::min(kQuietMs - quiet, kFrameMs - since);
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
        } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && !e.key.repeat) {
            savePictureFile();
        } else {
            const std::string codes = keyCodesForEvent(e);
            if (!codes.empty()) corePushKeys(codes.data(), codes.size());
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

void finishStart(int state, const std::string &error, void *handle) {
    SdlWindow &W = sdl();
    {
        std::lock_guard<std::mutex> guard(W.lock);
        W.startState = state;
        W.startError = error;
        W.handle = handle;
    }
    W.startDone.notify_all();
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(BW_HAVE_X11)
// Losing the display (the X server ends or the connection breaks) ends the program
// with a message and status 1. Xlib's own handler would call exit from this thread.
int displayLost(Display *) {
    coreMessage("lost the connection to the display");
    coreEndProcess(1);
}

void watchDisplay() {
    if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(displayLost);
}
#else
void watchDisplay() {}
#endif

void windowThread(BackendWindowSpec spec, std::string title) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return finishStart(-1, SDL_GetError(), nullptr);
    // SDL falls back to an invisible driver when no display answers; that is no window.
    if (!driverChosen() && headlessDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return finishStart(-1, "no display is available.", nullptr);
    }
    watchDisplay();
    SdlWindow &W = sdl();
    if (W.requestEvent == (Uint32)-1) W.requestEvent = SDL_RegisterEvents(1);
    SDL_Window *window = SDL_CreateWindow(title.c_str(), spec.left, spec.top, spec.width,
                                          spec.height, SDL_WINDOW_SHOWN);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        std::string error = SDL_GetError();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return finishStart(-1, error, nullptr);
    }
    present(window);
    finishStart(1, "", nativeHandle(window));
    eventLoop(window);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

// --- The backend interface ---

bool backendOpen(const BackendWindowSpec &spec, std::string &error) {
    if (!driverChosen() && !displayExists()) {
        error = "no display is available (DISPLAY is not set).";
        return false;
    }
    SdlWindow &W = sdl();
    W.startState = 0;
    W.thread = std::thread(windowThread, spec, std::string(spec.title));
    std::unique_lock<std::mutex> guard(W.lock);
    W.startDone.wait(guard, [&] { return W.startState != 0; });
    if (W.startState < 0) {
        error = W.startError;
        guard.unlock();
        W.thread.join();
        return false;
    }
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
    W.thread.join();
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
    const bool canShow = displayExists() && !headlessDriver(getenv("SDL_VIDEODRIVER"));
    return canShow && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr) == 0;
}

void backendDelay(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void backendWaitForKey(int ms) { coreWaitForKey(ms); }
