// The window of the graphics layer: an SDL window on a thread of its own that presents
// the shared framebuffer, and the key queue that its keyboard events fill. The main
// thread draws into the framebuffer under the layer's lock and wakes the window thread.
#include "bgi.h"
#include "bgiext.h"
#include "keys.h"
#include "raster.h"
#include "text.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include <SDL_syswm.h> // last: it brings in the platform's window headers

namespace {

// The standard EGA/VGA palette, as 0xRRGGBB.
const uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Keys beyond this many unread ones are dropped, so a flood cannot exhaust memory.
constexpr size_t kMaxQueuedKeys = 1 << 16;
constexpr int kMaxSide = 16384;
constexpr Uint32 kFrameMs = 16; // the longest a burst of drawing goes unshown
constexpr Uint32 kQuietMs = 1;  // a pause in drawing this long ends a burst

// What the main thread asks of the window thread, as the code of a user event.
enum WindowRequest { REQUEST_PRESENT, REQUEST_RAISE, REQUEST_CLOSE };

struct Layer {
    std::mutex lock; // guards everything below but the atomics
    std::condition_variable keyArrived;
    std::condition_variable startDone;
    Canvas canvas;
    std::deque<unsigned char> keys;
    TextFace *face = nullptr; // used by the main thread only; null when no font loads
    int faceCharsize = 0;     // the size it was loaded for; 0 before the first try
    bool open = false;         // written and read by the drawing thread only
    bool windowless = false; // an offscreen canvas: no window thread, nothing presented
    bool closeEndsProcess = true;
    int startState = 0; // 0 while the window thread starts, 1 opened, -1 failed
    std::string startError;
    HWND handle = nullptr;
    Uint32 requestEvent = (Uint32)-1;
    std::atomic<bool> presentPending{false};
    std::atomic<Uint32> lastDrawn{0}; // SDL ticks of the latest drawing call
    uint64_t presentsAsked = 0; // tickets of bgiSync's presents
    uint64_t presentsDone = 0;
    std::condition_variable presented;
    std::thread thread;
    std::vector<uint8_t> frame; // the window thread's copy of the picture it presents
};

// Never destroyed: the window thread may still run while the process exits, and
// static destructors must not pull the state from under it.
Layer &layer() {
    static Layer *instance = new Layer;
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

// A message box titled "Error" where a display can show one, else standard error.
void reportError(const char *text) {
    const bool canShow = displayExists() && !headlessDriver(getenv("SDL_VIDEODRIVER"));
    if (canShow && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr) == 0)
        return;
    fprintf(stderr, "Error: %s\n", text);
}

[[noreturn]] void failNoWindow() {
    reportError("Drawing operation was attempted when there was no current window.");
    exit(1);
}

void requestFromWindow(WindowRequest request, uint64_t ticket = 0) {
    Layer &L = layer();
    SDL_Event event;
    SDL_zero(event);
    event.type = L.requestEvent;
    event.user.code = request;
    event.user.data1 = (void *)(uintptr_t)ticket;
    SDL_PushEvent(&event); // safe from any thread
}

// Notes the drawing and asks for a present unless one is already on its way.
void wakeToPresent() {
    Layer &L = layer();
    if (L.windowless) return;
    L.lastDrawn.store(SDL_GetTicks(), std::memory_order_relaxed);
    if (!L.presentPending.exchange(true)) requestFromWindow(REQUEST_PRESENT);
}

// Runs a drawing operation on the canvas under the lock, then has it shown.
template <typename Fn> void draw(Fn fn) {
    Layer &L = layer();
    bool drawn = false;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        if (L.open) {
            fn(L.canvas);
            drawn = true;
        }
    }
    if (!drawn) failNoWindow();
    wakeToPresent();
}

// Reads from the canvas under the lock.
template <typename Fn> auto query(Fn fn) {
    Layer &L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        if (L.open) return fn(L.canvas);
    }
    failNoWindow();
}

// --- The window thread ---

void present(SDL_Window *window) {
    Layer &L = layer();
    L.presentPending = false;
    SDL_Surface *surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    // Copy under the lock, convert outside it: the drawing thread waits only for a memcpy.
    std::vector<uint8_t> &frame = L.frame;
    int width, height;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        frame = L.canvas.pixels;
        width = L.canvas.width;
        height = L.canvas.height;
    }
    Uint32 mapped[16];
    for (int i = 0; i < 16; i++)
        mapped[i] = SDL_MapRGB(surface->format, kPalette[i] >> 16, (kPalette[i] >> 8) & 0xFF,
                               kPalette[i] & 0xFF);
    const int bpp = surface->format->BytesPerPixel;
    const int w = std::min(width, surface->w), h = std::min(height, surface->h);
    for (int y = 0; y < h; y++) {
        const uint8_t *src = frame.data() + (size_t)y * width;
        uint8_t *dst = (uint8_t *)surface->pixels + (size_t)y * surface->pitch;
        if (bpp == 4) {
            Uint32 *out = (Uint32 *)dst;
            for (int x = 0; x < w; x++) out[x] = mapped[src[x] & 15];
        } else {
            for (int x = 0; x < w; x++) memcpy(dst + x * bpp, &mapped[src[x] & 15], bpp);
        }
    }
    SDL_UpdateWindowSurface(window);
}

// Saves the picture as blotterwhimsey-N.bmp, the first N whose file does not exist yet.
void savePicture() {
    Layer &L = layer();
    char name[64];
    int fd = -1;
    for (int n = 1; n < 100000 && fd < 0; n++) {
        snprintf(name, sizeof name, "blotterwhimsey-%d.bmp", n);
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        fprintf(stderr, "blotterwhimsey: cannot save the picture: %s\n", strerror(errno));
        return;
    }
    close(fd);
    std::lock_guard<std::mutex> guard(L.lock);
    Canvas &c = L.canvas;
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormatFrom(
        c.pixels.data(), c.width, c.height, 8, c.width, SDL_PIXELFORMAT_INDEX8);
    bool saved = false;
    if (image != nullptr) {
        SDL_Color colors[16];
        for (int i = 0; i < 16; i++)
            colors[i] = {(Uint8)(kPalette[i] >> 16), (Uint8)(kPalette[i] >> 8),
                         (Uint8)kPalette[i], 255};
        SDL_SetPaletteColors(image->format->palette, colors, 0, 16);
        saved = SDL_SaveBMP(image, name) == 0;
        SDL_FreeSurface(image);
    }
    if (!saved) fprintf(stderr, "blotterwhimsey: cannot save %s: %s\n", name, SDL_GetError());
}

void pushKeys(const std::string &codes) {
    Layer &L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        for (char code : codes)
            if (L.keys.size() < kMaxQueuedKeys) L.keys.push_back((unsigned char)code);
    }
    L.keyArrived.notify_all();
}

// Closing the window ends the program at once, whatever the main thread is doing. A
// plain exit here would run static destructors under the main thread's feet.
[[noreturn]] void endProcessFromWindow() {
    fflush(stdout);
    fflush(stderr);
    quick_exit(0);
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

// Tells bgiSync that the present it asked for with this ticket is done.
void finishTicket(uint64_t ticket) {
    if (ticket == 0) return;
    Layer &L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.presentsDone = std::max(L.presentsDone, ticket);
    }
    L.presented.notify_all();
}

// Serves the window until closegraph asks it to close. Drawing wakes it to present. A
// burst of drawing is shown once it pauses for a moment, and at least once a frame while
// it goes on, so that presenting neither lags behind a command nor starves the drawing.
void eventLoop(SDL_Window *window) {
    Layer &L = layer();
    Uint32 lastPresent = 0;
    bool presentDue = false;
    auto presentNow = [&] {
        present(window);
        lastPresent = SDL_GetTicks();
        presentDue = false;
    };
    for (;;) {
        SDL_Event e;
        if (presentDue) {
            const Uint32 now = SDL_GetTicks();
            const Uint32 quiet = now - L.lastDrawn.load(std::memory_order_relaxed);
            const Uint32 since = now - lastPresent;
            if (quiet >= kQuietMs || since >= kFrameMs) {
                presentNow();
                continue;
            }
            const Uint32 wait = std::min(kQuietMs - quiet, kFrameMs - since);
            if (!SDL_WaitEventTimeout(&e, (int)wait)) continue;
        } else if (!SDL_WaitEvent(&e)) {
            continue;
        }
        if (isCloseEvent(e)) {
            if (L.closeEndsProcess) endProcessFromWindow();
        } else if (isRepaintEvent(e)) {
            presentNow();
        } else if (e.type == L.requestEvent) {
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
            savePicture();
        } else {
            const std::string codes = keyCodesForEvent(e);
            if (!codes.empty()) pushKeys(codes);
        }
    }
}

HWND nativeHandle(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info)) {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (info.subsystem == SDL_SYSWM_X11) return (HWND)(uintptr_t)info.info.x11.window;
#endif
#if defined(_WIN32)
        if (info.subsystem == SDL_SYSWM_WINDOWS) return info.info.win.window;
#endif
    }
    return (HWND)window; // drivers without a native window: the SDL window stands in
}

void finishStart(int state, const std::string &error, HWND handle) {
    Layer &L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.startState = state;
        L.startError = error;
        L.handle = handle;
    }
    L.startDone.notify_all();
}

#if defined(SDL_VIDEO_DRIVER_X11) && defined(BW_HAVE_X11)
// Losing the display (the X server ends or the connection breaks) ends the program
// with a message and status 1. Xlib's own handler would call exit from this thread,
// running static destructors under the main thread's feet.
int displayLost(Display *) {
    fflush(stdout);
    fprintf(stderr, "blotterwhimsey: lost the connection to the display\n");
    fflush(stderr);
    quick_exit(1);
}

void watchDisplay() {
    if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(displayLost);
}
#else
void watchDisplay() {}
#endif

void windowThread(int width, int height, std::string title, int left, int top) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return finishStart(-1, std::string("Cannot open the window: ") + SDL_GetError(), nullptr);
    // SDL falls back to an invisible driver when no display answers; that is no window.
    if (!driverChosen() && headlessDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return finishStart(-1, "Cannot open the window: no display is available.", nullptr);
    }
    watchDisplay();
    Layer &L = layer();
    if (L.requestEvent == (Uint32)-1) L.requestEvent = SDL_RegisterEvents(1);
    SDL_Window *window =
        SDL_CreateWindow(title.c_str(), left, top, width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
        std::string error = std::string("Cannot open the window: ") + SDL_GetError();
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

int initwindow(int width, int height, const char *title, int left, int top, bool /*dbflag*/,
               bool closeflag) {
    Layer &L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        if (L.open) {
            fprintf(stderr, "blotterwhimsey: a window is open already\n");
            return -1;
        }
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        reportError("Cannot open the window: its size is out of range.");
        return -1;
    }
    if (!driverChosen() && !displayExists()) {
        reportError("Cannot open the window: no display is available (DISPLAY is not set).");
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(L.lock);
        canvasReset(L.canvas, width, height);
        L.keys.clear();
        L.startState = 0;
        L.closeEndsProcess = closeflag;
    }
    L.thread = std::thread(windowThread, width, height, std::string(title ? title : ""), left, top);
    std::unique_lock<std::mutex> guard(L.lock);
    L.startDone.wait(guard, [&] { return L.startState != 0; });
    if (L.startState < 0) {
        const std::string error = L.startError;
        guard.unlock();
        L.thread.join();
        reportError(error.c_str());
        return -1;
    }
    L.open = true;
    return 0;
}

void closegraph(void) {
    Layer &L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        if (!L.open) return;
        L.open = false;
        L.handle = nullptr;
        L.keys.clear();
        L.canvas.record = nullptr;
        if (L.windowless) {
            L.windowless = false;
            return;
        }
    }
    requestFromWindow(REQUEST_CLOSE);
    L.thread.join();
}

int bgiInitOffscreen(int width, int height) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    if (L.open || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return -1;
    canvasReset(L.canvas, width, height);
    L.keys.clear();
    L.open = true;
    L.windowless = true;
    return 0;
}

void bgiSync(void) {
    Layer &L = layer();
    std::unique_lock<std::mutex> guard(L.lock);
    if (!L.open || L.windowless) return;
    const uint64_t ticket = ++L.presentsAsked;
    guard.unlock();
    requestFromWindow(REQUEST_PRESENT, ticket);
    guard.lock();
    L.presented.wait(guard, [&] { return L.presentsDone >= ticket || !L.open; });
}

void bgiRecordSpans(std::vector<Span> *into) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    L.canvas.record = into;
}

const Canvas &bgiCanvas(void) { return layer().canvas; }

void settextstyle(int font, int /*direction*/, int charsize) {
    Layer &L = layer();
    query([](Canvas &) { return 0; }); // needs the window, like every drawing call
    charsize = std::max(charsize, 1);
    if (L.faceCharsize == charsize) return; // loaded, or tried and reported, already
    // The face belongs to the main thread alone, so loading it (which reads font files)
    // needs no lock.
    textRelease(L.face);
    L.face = textLoad(font, charsize);
    L.faceCharsize = charsize;
}

void outtextxy(int x, int y, const char *text) {
    Layer &L = layer();
    if (L.faceCharsize == 0) settextstyle(0, 0, 1);
    draw([&](Canvas &c) { textDraw(c, L.face, x, y, text); });
}

int getmaxx(void) { return query([](Canvas &c) { return c.width - 1; }); }
int getmaxy(void) { return query([](Canvas &c) { return c.height - 1; }); }

void setviewport(int left, int top, int right, int bottom, int clip) {
    draw([&](Canvas &c) { canvasSetViewport(c, left, top, right, bottom, clip != 0); });
}

void clearviewport(void) { draw([](Canvas &c) { rasterClearViewport(c); }); }

// The drawing colour and the fill are read and written by the drawing thread alone (the
// window thread reads only pixels), so setting them takes no lock and shows nothing.
Canvas &penState() {
    Layer &L = layer();
    if (!L.open) failNoWindow();
    return L.canvas;
}

void setcolor(int color) { penState().color = (uint8_t)(color & 15); }

void setfillstyle(int pattern, int color) {
    Canvas &c = penState();
    c.fillColor = pattern == EMPTY_FILL ? c.background : (uint8_t)(color & 15);
}

void rectangle(int left, int top, int right, int bottom) {
    draw([&](Canvas &c) { rasterRectangle(c, left, top, right, bottom); });
}

void line(int x1, int y1, int x2, int y2) {
    draw([&](Canvas &c) { rasterLine(c, x1, y1, x2, y2); });
}

void fillpoly(int numpoints, const int *polypoints) {
    draw([&](Canvas &c) { rasterFillPoly(c, numpoints, polypoints); });
}

void fillellipse(int x, int y, int xradius, int yradius) {
    draw([&](Canvas &c) { rasterFillEllipse(c, x, y, xradius, yradius); });
}

void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius) {
    draw([&](Canvas &c) { rasterEllipse(c, x, y, stangle, endangle, xradius, yradius); });
}

void putpixel(int x, int y, int color) {
    draw([&](Canvas &c) { rasterPutPixel(c, x, y, (uint8_t)(color & 15)); });
}

int getpixel(int x, int y) {
    return query([&](Canvas &c) { return rasterGetPixel(c, x, y); });
}

int kbhit(void) {
    return query([](Canvas &) { return layer().keys.empty() ? 0 : 1; });
}

int getch(void) {
    Layer &L = layer();
    std::unique_lock<std::mutex> guard(L.lock);
    if (!L.open) {
        guard.unlock();
        failNoWindow();
    }
    L.keyArrived.wait(guard, [&] { return !L.keys.empty(); });
    const unsigned char code = L.keys.front();
    L.keys.pop_front();
    return (signed char)code;
}

void delay(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

HWND bgiCurrentWindowHandle(void) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    return L.open ? L.handle : nullptr;
}

#ifndef _WIN32
int SetForegroundWindow(HWND window) {
    if (window == nullptr || window != bgiCurrentWindowHandle()) return 0;
    requestFromWindow(REQUEST_RAISE);
    return 1;
}
#endif
