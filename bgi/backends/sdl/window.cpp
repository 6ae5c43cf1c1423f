// The SDL2 backend, Linux's: the window on a thread of its own, which presents the core's
// canvas and turns keyboard events into key codes. The drawing thread reaches it only
// through SDL user events, which SDL lets any thread push. With X11 (x11/) it names
// what is wrong with a display, puts the window on the screen that DISPLAY names and
// presents on 8- and 30-bit screens itself.
// What it cannot do: in a build without X11, or under SDL's other video drivers
// (Wayland, ...), a display is checked only by SDL, a screen whose pixel format SDL
// cannot draw into shows no window, and an error box with no window open is SDL's own,
// which may wait for ever on a window system that never shows it.
// Loaded at run time, never linked: GTK 3 for the Save dialog (filechooser.cpp), CUPS
// for printing (platform/posix/cups.cpp), FreeType for text and fontconfig only where
// the usual face file is missing (text/fontlibs.cpp).
#include "core/backend.h"
#include "backends/sdl/filechooser.h"
#include "backends/sdl/keys.h"
#include "backends/sdl/popup.h"
#include "backends/sdl/present.h"
#include "backends/sdl/video.h"
#include "backends/sdl/x11/x11.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/eventfd.h>
#endif
#include <unistd.h>

#include <SDL_syswm.h> // last: it brings in the platform's window headers

namespace {

// What the drawing thread asks of the window thread, as the code of a user event.
enum WindowRequest {
    REQUEST_PRESENT,
    REQUEST_PRESENT_NOW,
    REQUEST_RAISE,
    REQUEST_CLOSE,
    REQUEST_PARK,
    REQUEST_SHOW_BOX
};

// An "Error" box that another thread asks the window thread to show, and waits for.
struct BoxRequest {
    const char *text;
    bool done = false; // shown and dismissed, or given up
    bool shown = false;
};

// Who owns what: `requestEvent` and `scale` are set before the window thread starts or
// belong to it alone; the rest is guarded by `lock`.
struct SdlWindow {
    std::mutex lock;
    std::condition_variable presented;
    void *handle = nullptr;
    uint64_t presentsAsked = 0; // tickets of backendPresentNow
    uint64_t presentsDone = 0;
    bool running = false;
    Uint32 requestEvent = (Uint32)-1;
    int scale = 1;              // screen pixels a side per canvas pixel
    bool videoStarted = false; // by backendOpen, before the window thread starts
    // Written to wake the window thread for a request, made before it first starts; -1
    // where SDL's own waiting serves. SDL wakes a thread waiting for its events through
    // the X server, a round trip that took milliseconds on a busy machine.
    int wakeFd = -1;
    std::atomic<bool> parkAsked{false}; // the process is ending: the window thread stops
    bool parked = false;                // and has stopped
    std::condition_variable parkedChanged;
    // Window thread only: the window while its event loop runs, for message boxes that
    // the window's own commands show on that thread.
    SDL_Window *serving = nullptr;
    // Under `lock`: whether the event loop runs, and the boxes other threads wait for,
    // oldest first; each is shown on the window thread, as the window's own.
    bool loopRunning = false;
    std::vector<BoxRequest *> boxes;
};

thread_local bool onWindowThread = false;

SdlWindow &sdl() {
    static SdlWindow *instance = new SdlWindow; // never destroyed, as the core's layer
    return *instance;
}

void requestFromWindow(WindowRequest request, uint64_t ticket = 0) {
    SDL_Event event;
    SDL_zero(event);
    event.type = sdl().requestEvent;
    event.user.code = request;
    event.user.data1 = (void *)(uintptr_t)ticket;
    windowPostEvent(event);
}

// The next event, waiting at most `timeoutMs` (-1: without limit); false when none came.
bool waitEvent(SDL_Window *window, SDL_Event &e, int timeoutMs) {
    const int wakeFd = sdl().wakeFd;
    const uint32_t start = SDL_GetTicks();
    for (;;) {
        if (SDL_PollEvent(&e)) return true;
        int left = -1;
        if (timeoutMs >= 0 && (left = timeoutMs - (int)(SDL_GetTicks() - start)) <= 0) return false;
        if (wakeFd < 0 || !x11WaitForInput(window, wakeFd, left))
            return left < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, left);
        uint64_t count;
        if (read(wakeFd, &count, sizeof count) < 0) {
            // nothing to take: it was the X server that had input
        }
    }
}

// --- The window thread ---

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

// Stops the window thread for good, outside the X and SDL libraries, while the process
// ends.
[[noreturn]] void park() {
    SdlWindow &W = sdl();
    std::unique_lock<std::mutex> guard(W.lock);
    W.parked = true;
    W.parkedChanged.notify_all();
    for (;;) W.parkedChanged.wait(guard);
}

// A program that ends without closegraph runs the libraries' destructors (Xlib's frees
// its locks) while the window thread may be using them: before they run, the window
// thread parks, once done with the event in hand. A window thread busy elsewhere (a
// dialog of the window's) is waited for a moment only.
void parkAtExit() {
    SdlWindow &W = sdl();
    if (onWindowThread) return;
    std::unique_lock<std::mutex> guard(W.lock);
    if (!W.running) return;
    guard.unlock();
    W.parkAsked = true;
    requestFromWindow(REQUEST_PARK); // wakes it
    guard.lock();
    W.parkedChanged.wait_for(guard, std::chrono::milliseconds(500), [&] { return W.parked; });
}

// --- Message boxes of the window ---

// The box over the window, once the window shows the picture again, whatever covered
// it (the menu just closed, a dialog just gone). Window thread.
// Without a window manager the box goes in the middle of the screen: SDL would put it
// partly beyond the screen's edge.
bool showBoxOver(SDL_Window *window, const char *text) {
    presentWindow(window, sdl().scale, true);
    return x11ShowSdlErrorBox(text, x11WindowFramed(window) ? window : nullptr);
}

// Shows the boxes that other threads asked for. Window thread, in its event loop.
void showAskedBoxes(SDL_Window *window) {
    SdlWindow &W = sdl();
    std::unique_lock<std::mutex> guard(W.lock);
    while (!W.boxes.empty()) {
        BoxRequest *box = W.boxes.front();
        W.boxes.erase(W.boxes.begin());
        guard.unlock();
        const bool shown = showBoxOver(window, box->text);
        guard.lock();
        box->shown = shown;
        box->done = true;
        W.presented.notify_all();
    }
}

// The loop starts serving boxes, or stops: those still waiting are given up.
void serveBoxes(bool serving) {
    SdlWindow &W = sdl();
    {
        std::lock_guard<std::mutex> guard(W.lock);
        W.loopRunning = serving;
        for (BoxRequest *box : W.boxes) box->done = true;
        W.boxes.clear();
    }
    W.presented.notify_all();
}

// Has the window thread show `text` and waits until it is dismissed: false when no
// event loop runs to show it (`shown` then false too).
bool boxOnWindowThread(const char *text, bool &shown) {
    SdlWindow &W = sdl();
    BoxRequest box;
    box.text = text;
    std::unique_lock<std::mutex> guard(W.lock);
    if (!W.loopRunning) return false;
    W.boxes.push_back(&box);
    guard.unlock();
    requestFromWindow(REQUEST_SHOW_BOX);
    guard.lock();
    W.presented.wait(guard, [&] { return box.done; });
    shown = box.shown;
    return true;
}

// What the window thread has presented, and what is due.
struct Presents {
    uint32_t last = 0;         // SDL_GetTicks of the last present
    bool due = false;          // drawing changed: shown once it pauses, a frame on at most
    bool repaintDue = false;   // asked for by the window system: shown whole
    uint32_t repaintAsked = 0;
};

void presentNow(SDL_Window *window, Presents &p, bool whole) {
    presentWindow(window, sdl().scale, whole || p.repaintDue);
    p.last = SDL_GetTicks();
    p.due = p.repaintDue = false;
}

// The next event to serve, waiting no longer than the next present that falls due;
// false when that present was made instead, or no event came.
bool nextEvent(SDL_Window *window, Presents &p, SDL_Event &e) {
    const int noticeLeft = presentOverlayShown() ? coreNoticeMsLeft() : -1;
    if (presentOverlayShown() && !popupShownOver(0, 0) && noticeLeft < 0) {
        presentNow(window, p, false); // the notice's time is over: the picture without it
        return false;
    }
    if (p.repaintDue) {
        // Once the events waiting are taken (a window shown gives two in a row), or a
        // frame on while more keep coming.
        if (SDL_GetTicks() - p.repaintAsked < kCoreFrameMs && waitEvent(window, e, 0)) return true;
        presentNow(window, p, true);
        return false;
    }
    if (!p.due) return waitEvent(window, e, noticeLeft);
    const uint32_t wait = coreMsUntilPresent(SDL_GetTicks() - p.last);
    if (wait == 0) {
        presentNow(window, p, false);
        return false;
    }
    return waitEvent(window, e, noticeLeft < 0 ? (int)wait : std::min((int)wait, noticeLeft));
}

// A request of the drawing thread: false for REQUEST_CLOSE, which ends the loop.
bool serveRequest(SDL_Window *window, Presents &p, const SDL_Event &e) {
    switch (e.user.code) {
    case REQUEST_CLOSE: return false;
    case REQUEST_PRESENT_NOW: presentNow(window, p, false); break;
    case REQUEST_PRESENT: {
        const uint64_t ticket = (uint64_t)(uintptr_t)e.user.data1;
        if (ticket != 0)
            presentNow(window, p, false);
        else
            p.due = true;
        finishTicket(ticket);
        break;
    }
    case REQUEST_SHOW_BOX: showAskedBoxes(window); break;
    case REQUEST_RAISE:
        SDL_RaiseWindow(window);
        SDL_SetWindowInputFocus(window);
        break;
    default: break; // REQUEST_PARK only wakes the loop
    }
    return true;
}

// An event of the window system, of the window's menu, or a key.
void serveEvent(SDL_Window *window, Presents &p, const SDL_Event &e) {
    if (isCloseEvent(e)) {
        if (coreCloseEndsProcess()) coreEndProcess(0);
    } else if (isRepaintEvent(e)) {
        if (!p.repaintDue) p.repaintAsked = SDL_GetTicks();
        p.repaintDue = true;
    } else if (e.type == SDL_SYSWMEVENT) {
        x11CheckDestroyed(e);
    } else if (const PopupResult menu = popupTakeEvent(inCanvasPixels(e, sdl().scale));
               menu != POPUP_PASSED) {
        if (menu == POPUP_CHANGED) {
            presentNow(window, p, false);
            if (popupRunPending()) presentNow(window, p, false);
        }
    } else {
        coreApplyKeyEffect(keyEffectOfEvent(e));
    }
}

// Serves the window until backendClose asks it to close. Drawing wakes it to present. A
// burst of drawing is shown once it pauses for a moment, and at least once a frame while
// it goes on, so that presenting neither lags behind a command nor starves the drawing.
void eventLoop(SDL_Window *window) {
    Presents presents;
    for (;;) {
        if (sdl().parkAsked) park();
        SDL_Event e;
        if (!nextEvent(window, presents, e)) continue;
        if (e.type != sdl().requestEvent)
            serveEvent(window, presents, e);
        else if (!serveRequest(window, presents, e))
            return;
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
bool finishStart(bool opened, const std::string &error, SDL_Window *window) {
    SdlWindow &W = sdl();
    {
        std::lock_guard<std::mutex> guard(W.lock);
        W.handle = window ? nativeHandle(window) : nullptr;
    }
    return coreWindowStartDone(opened, error);
}

void failStart(const std::string &error) { finishStart(false, error, nullptr); }


void runWindow(const BackendWindowParams &canvas) {
    onWindowThread = true;
    SdlWindow &W = sdl();
    const std::string title = canvas.title;
    std::string error;
    if (!W.videoStarted) {
        if (videoStart(false, error) != VIDEO_STARTED) return failStart(error);
        // SDL's video start may fork a helper (D-Bus's autolaunch), and a child forked
        // while another thread holds a sanitizer's allocator lock hangs: the main thread's
        // own start-up work waits until it is over.
        coreWindowSystemStarted();
    }
    if (W.requestEvent == (Uint32)-1) W.requestEvent = SDL_RegisterEvents(1);
    // The window in screen pixels: the canvas at the scale, at the position asked.
    W.scale = videoWindowScale(canvas);
    BackendWindowParams params = canvas;
    params.width *= W.scale;
    params.height *= W.scale;
    SDL_Window *window = videoCreateWindow(params, title);
    if (window == nullptr || !videoStartPresenting(window, params, title, error)) {
        if (window == nullptr) error = videoSdlError();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return failStart(error);
    }
    presentWindow(window, sdl().scale, true);
    x11WindowOpened(window);
    if (finishStart(true, "", window)) {
        W.serving = window;
        serveBoxes(true);
        eventLoop(window);
        serveBoxes(false);
        W.serving = nullptr;
    }
    x11WindowClosed();
    x11PresenterStop();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

bool windowPostEvent(SDL_Event &event) {
    const bool posted = SDL_PushEvent(&event) == 1;
    if (sdl().wakeFd >= 0) {
        const uint64_t one = 1;
        if (write(sdl().wakeFd, &one, sizeof one) < 0) {
            // full already (not woken since), or gone: the thread has its wake-up
        }
    }
    return posted;
}

// --- The backend interface ---

bool backendOpen(const BackendWindowParams &params, std::string &error) {
    if (!videoDriverChosen() && !videoDisplayExists()) {
        error = "no display is available (DISPLAY is not set).";
        return false;
    }
    std::string why;
    SdlWindow &W = sdl();
    fileChooserPrepare(); // no thread of the layer's runs yet
    // On X11 SDL's video starts here, before the window thread exists: in a process of
    // one thread glibc reads files without locking, and SDL's start has Xlib read the
    // locale's compose table one character at a time. Elsewhere the window thread does.
    W.videoStarted = false;
#if defined(__linux__)
    if (W.wakeFd < 0) W.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
    switch (x11InUse() ? videoStart(true, why) : VIDEO_NOT_TRIED) {
    case VIDEO_STARTED: W.videoStarted = true; break;
    case VIDEO_NOT_TRIED: break;
    case VIDEO_TIMED_OUT:
    case VIDEO_FAILED: error = why; return false;
    }
    switch (coreStartWindowThread(runWindow, params, W.videoStarted,
                                  coreWaitLimitMs(kCoreWindowStartLimitMs), why)) {
    case WINDOW_STARTED: break;
    case WINDOW_START_TIMED_OUT:
        videoGiveUpDisplay(); // a message box would wait on the display as well
        error = why;
        return false;
    case WINDOW_START_FAILED:
        // No window thread runs now; one that never ran left the video started here.
        if (W.videoStarted && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = why;
        return false;
    }
    std::lock_guard<std::mutex> guard(W.lock);
    W.running = true;
    static const bool parksAtExit = atexit(parkAtExit) == 0;
    (void)parksAtExit;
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

void backendPresentPromptly(void) { requestFromWindow(REQUEST_PRESENT_NOW); }

// The window thread presents, as it does for the program's drawing, after the events
// already waiting; the drawing thread waits until it has.
void backendPresentNow(void) { backendSyncEvents(); }

void backendSyncEvents(void) {
    SdlWindow &W = sdl();
    std::unique_lock<std::mutex> guard(W.lock);
    if (!W.running) return;
    const uint64_t ticket = ++W.presentsAsked;
    guard.unlock();
    requestFromWindow(REQUEST_PRESENT, ticket);
    guard.lock();
    // A window thread that does not present in this time is stuck on the window
    // system: the caller goes on rather than wait on it for ever.
    const auto limit = std::chrono::milliseconds(coreWaitLimitMs(kCoreWindowStartLimitMs));
    W.presented.wait_for(guard, limit, [&] { return W.presentsDone >= ticket || !W.running; });
}

void backendRaise(void) { requestFromWindow(REQUEST_RAISE); }

void *backendHandle(void) {
    SdlWindow &W = sdl();
    std::lock_guard<std::mutex> guard(W.lock);
    return W.handle;
}

bool backendShowError(const char *message) {
    if (!videoBoxCanShow()) return false;
    // SDL's boxes on X show each line of the text as one, however long: the text comes
    // in lines that fit any screen.
    const std::string wrapped = coreWrapColumns(message, kCoreBoxColumns);
    const char *text = wrapped.c_str();
    // From the window's own commands (its menu, its dialogs): a box of the window, on the
    // thread that runs SDL's video, while the picture waits.
    if (onWindowThread && sdl().serving != nullptr) return showBoxOver(sdl().serving, text);
    // From another thread while the window is served (the print thread): the window
    // thread shows it, in turn with its events, and this thread waits for the answer.
    bool shown = false;
    if (boxOnWindowThread(text, shown)) return shown;
    // Without a window, the box gets a process of its own that the layer can give up on.
    // With one, SDL's video shares its X connection with whatever it forks, so the box
    // is SDL's own, in this process.
    if (x11InUse() && SDL_WasInit(SDL_INIT_VIDEO) == 0) return x11ShowErrorBox(text);
    return x11ShowSdlErrorBox(text, nullptr);
}

void backendDelay(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void backendWaitForKey(int ms) { coreWaitForKey(ms); }

void windowVisibleArea(int &left, int &top, int &width, int &height) {
    SDL_Window *window = sdl().serving;
    const int scale = sdl().scale;
    SDL_Rect screen;
    if (window == nullptr || SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) != 0)
        return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    // The window and the screen overlap here, in screen pixels.
    const int x0 = std::max(x, screen.x), y0 = std::max(y, screen.y);
    const int x1 = std::min(x + w, screen.x + screen.w), y1 = std::min(y + h, screen.y + screen.h);
    if (x1 <= x0 || y1 <= y0) return; // off the screen: the window's own area, as before
    // Whole canvas pixels within it.
    left = (x0 - x + scale - 1) / scale, top = (y0 - y + scale - 1) / scale;
    width = std::min((x1 - x) / scale, width) - left;
    height = std::min((y1 - y) / scale, height) - top;
}

bool backendPrintPicture(double widthInches, const char *chosen, std::string &printer,
                         std::string &error) {
    return popupPrintPicture(widthInches, chosen, printer, error);
}
