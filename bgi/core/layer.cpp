// The portable core of the graphics layer: the BGI functions over the shared canvas,
// the key queue, error reporting and the layer's one way out of the process. The
// window itself is the backend's (backend.h).
#define BGI_NO_WINDOWS_H // the core includes no platform header, <windows.h> neither
#include "core/layer.h"

#include "core/backend.h"
#include "bgi.h"
#include "bgitest.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

const uint32_t kBgiPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

namespace {

// Keys beyond this many unread ones are dropped, so a flood cannot exhaust memory.
constexpr size_t kMaxQueuedKeys = 1 << 16;
constexpr int kMaxSide = 16384;

uint32_t steadyMs() {
    using namespace std::chrono;
    return (uint32_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void failNoWindow() {
    coreReportError("Drawing operation was attempted when there was no current window.");
    coreEndProcess(1);
}

// Notes the drawing and asks for a present unless one is already on its way.
void wakeToPresent() {
    Layer &L = layer();
    if (L.windowless) return;
    L.lastDrawnMs.store(steadyMs(), std::memory_order_relaxed);
    if (!L.presentPending.exchange(true)) backendPresentSoon();
}

constexpr Rect kNoArea{0, 0, -1, -1};

// The box from viewport point (x0, y0) to (x1, y1), any order, grown by `margin` on
// every side, in window coordinates.
Rect viewportBox(const Canvas &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                 int64_t margin = 0) {
    return {std::min(x0, x1) + c.view.x0 - margin, std::min(y0, y1) + c.view.y0 - margin,
            std::max(x0, x1) + c.view.x0 + margin, std::max(y0, y1) + c.view.y0 + margin};
}

int64_t magnitude(int v) { return v < 0 ? -(int64_t)v : (int64_t)v; }

// What an ellipse's outline or fill may touch: its centre plus and minus its radii,
// and a pixel more for rounding.
Rect ellipseBox(const Canvas &c, int x, int y, int rx, int ry) {
    return viewportBox(c, (int64_t)x - magnitude(rx), (int64_t)y - magnitude(ry),
                       (int64_t)x + magnitude(rx), (int64_t)y + magnitude(ry), 1);
}

Rect polygonBox(const Canvas &c, int n, const int *xy) {
    if (n < 1 || xy == nullptr) return kNoArea;
    int64_t x0 = xy[0], y0 = xy[1], x1 = xy[0], y1 = xy[1];
    for (int i = 1; i < n; i++) {
        x0 = std::min<int64_t>(x0, xy[2 * i]), x1 = std::max<int64_t>(x1, xy[2 * i]);
        y0 = std::min<int64_t>(y0, xy[2 * i + 1]), y1 = std::max<int64_t>(y1, xy[2 * i + 1]);
    }
    return viewportBox(c, x0, y0, x1, y1);
}

// Widens the damage by `box`, as far as drawing can reach. Under the lock.
void addDamage(Layer &L, const Rect &box, const Rect &reach) {
    const Rect r = rectIntersection(box, reach);
    if (rectIsEmpty(r)) return;
    if (rectIsEmpty(L.damage)) {
        L.damage = r;
        return;
    }
    L.damage = {std::min(L.damage.x0, r.x0), std::min(L.damage.y0, r.y0),
                std::max(L.damage.x1, r.x1), std::max(L.damage.y1, r.y1)};
}

// Runs a drawing operation on the canvas under the lock, then has it shown. `box` is
// what the operation may change, in window coordinates: the clip rectangle bounds it.
template <typename Fn> void draw(const Rect &box, Fn fn) {
    Layer &L = layer();
    if (!L.open) failNoWindow();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        fn(L.canvas);
        addDamage(L, box, canvasClipRect(L.canvas));
    }
    wakeToPresent();
}

// The canvas for reading or for setting the pens: the drawing thread's own, no lock.
Canvas &ownCanvas() {
    Layer &L = layer();
    if (!L.open) failNoWindow();
    return L.canvas;
}

bool sizeInRange(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

void startCanvas(int width, int height) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    canvasReset(L.canvas, width, height);
    L.damage = canvasSurface(L.canvas);
    L.keys.clear();
}

// A program that waits has stopped drawing for now: what it drew is shown before the
// wait, rather than once the window thread has seen the drawing pause.
void presentBeforeWaiting() {
    Layer &L = layer();
    if (!L.windowless && L.presentPending.exchange(false)) backendPresentPromptly();
}

void waitForKey(int ms) {
    presentBeforeWaiting();
    if (layer().windowless)
        coreWaitForKey(ms);
    else
        backendWaitForKey(ms);
}

} // namespace

Layer &layer() {
    static Layer *instance = new Layer;
    return *instance;
}


// --- Services for backends ---

void coreCopyFrame(std::vector<uint8_t> &into, int &width, int &height) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    into = L.canvas.pixels;
    width = L.canvas.width;
    height = L.canvas.height;
}

CoreArea coreTakeDamage(bool whole, CoreConvertFn convert, void *context) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    const Rect r = whole ? canvasSurface(L.canvas) : rectIntersection(L.damage, canvasSurface(L.canvas));
    L.damage = kNoArea;
    if (rectIsEmpty(r)) return {0, 0, 0, 0};
    const CoreArea area{(int)r.x0, (int)r.y0, (int)(r.x1 - r.x0 + 1), (int)(r.y1 - r.y0 + 1)};
    if (convert) convert(L.canvas.pixels.data(), L.canvas.width, area, context);
    return area;
}

void corePresentStarted(void) { layer().presentPending.store(false); }

uint32_t coreMsUntilPresent(uint32_t msSincePresent) {
    constexpr uint32_t kQuietMs = 1; // a pause in drawing this long ends a burst
    const uint32_t quiet = steadyMs() - layer().lastDrawnMs.load(std::memory_order_relaxed);
    if (quiet >= kQuietMs || msSincePresent >= kCoreFrameMs) return 0;
    return std::min(kQuietMs - quiet, kCoreFrameMs - msSincePresent);
}

void corePushKeys(const char *codes, size_t count) {
    Layer &L = layer();
    {
        std::lock_guard<std::mutex> guard(L.lock);
        for (size_t i = 0; i < count && L.keys.size() < kMaxQueuedKeys; i++)
            L.keys.push_back((unsigned char)codes[i]);
    }
    L.keyArrived.notify_all();
}

void coreWaitForKey(int ms) {
    Layer &L = layer();
    std::unique_lock<std::mutex> guard(L.lock);
    L.keyArrived.wait_for(guard, std::chrono::milliseconds(ms), [&] { return !L.keys.empty(); });
}

bool coreCloseEndsProcess(void) { return layer().closeEndsProcess.load(); }

// Made at start, so that saying memory is short needs none.
const std::string outOfMemoryLine = "blotterwhimsey: out of memory\n";

void coreMessage(const char *text) {
    try {
        streamsWriteError(std::string("blotterwhimsey: ") + text + "\n");
    } catch (const std::bad_alloc &) {
        streamsWriteError(outOfMemoryLine);
    }
}

void coreReportError(const char *text) {
    if (backendShowError(text)) return;
    coreMessage(text);
}

void coreEndProcess(int status) {
    fflush(stdout);
    fflush(stderr);
    std::_Exit(status); // no handlers to run; quick_exit is missing from Windows' C runtime
}

// --- Window and canvas ---

int initwindow(int width, int height, const char *title, int left, int top, bool /*dbflag*/,
               bool closeflag) {
    Layer &L = layer();
    if (L.open) {
        coreMessage("a window is open already");
        return -1;
    }
    if (!sizeInRange(width, height)) {
        coreReportError("Cannot open the window: its size is out of range.");
        return -1;
    }
    std::string error;
    try {
        startCanvas(width, height);
        L.closeEndsProcess = closeflag;
        L.presentPending = false;
        if (backendOpen({width, height, left, top, title ? title : ""}, error)) {
            L.open = true;
            return 0;
        }
        error = "Cannot open the window: " + error;
    } catch (const std::bad_alloc &) {
        coreReportError("Cannot open the window: out of memory.");
        return -1;
    }
    coreReportError(error.c_str());
    return -1;
}

void closegraph(void) {
    Layer &L = layer();
    if (!L.open) return;
    L.open = false;
    {
        std::lock_guard<std::mutex> guard(L.lock);
        L.keys.clear();
        L.canvas.record = nullptr;
    }
    if (L.windowless)
        L.windowless = false;
    else
        backendClose();
}

int bgiInitOffscreen(int width, int height) {
    Layer &L = layer();
    if (L.open || !sizeInRange(width, height)) return -1;
    startCanvas(width, height);
    L.open = true;
    L.windowless = true;
    return 0;
}

void bgiSync(void) {
    Layer &L = layer();
    if (L.open && !L.windowless) backendPresentNow();
}

void bgiSyncEvents(void) {
    Layer &L = layer();
    if (L.open && !L.windowless) backendSyncEvents();
}

Rect bgiDamage(void) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    return rectIsEmpty(L.damage) ? kNoArea : L.damage;
}

void bgiRecordSpans(std::vector<Span> *into) {
    Layer &L = layer();
    std::lock_guard<std::mutex> guard(L.lock);
    L.canvas.record = into;
}

const Canvas &bgiCanvas(void) { return layer().canvas; }

HWND bgiCurrentWindowHandle(void) {
    Layer &L = layer();
    return L.open && !L.windowless ? (HWND)backendHandle() : nullptr;
}

// --- Drawing ---

// Loads the face for `charsize` in place of the one loaded before; what loading it had
// to say waits in faceNote.
static void loadFace(Layer &L, int font, int charsize) {
    textRelease(L.face);
    L.face = textLoad(font, charsize, &L.faceNote); // empties the note when all is well
    L.faceCharsize = charsize;
}

void coreWhileWindowOpens(void) {
    Layer &L = layer();
    if (L.faceCharsize == 0) loadFace(L, 0, 1); // every font is the one face
}

void settextstyle(int font, int /*direction*/, int charsize) {
    Layer &L = layer();
    ownCanvas(); // needs the window, like every drawing call
    charsize = std::max(charsize, 1);
    if (L.faceCharsize != charsize) loadFace(L, font, charsize); // else loaded or tried
    if (L.faceNote.empty()) return;
    std::string note;
    note.swap(L.faceNote); // said once
    coreMessage(note.c_str());
}

void outtextxy(int x, int y, const char *text) {
    Layer &L = layer();
    // Size 1 unless asked otherwise; a face loaded while the window opened is size 1
    // too, and what its loading had to say is said with the first text.
    if (L.faceCharsize == 0 || !L.faceNote.empty()) settextstyle(0, 0, 1);
    // A glyph may reach beyond its cell: the text counts as changing all it may reach.
    draw(canvasSurface(L.canvas), [&](Canvas &c) { textDraw(c, L.face, x, y, text); });
}

int getmaxx(void) { return ownCanvas().width - 1; }
int getmaxy(void) { return ownCanvas().height - 1; }

void setviewport(int left, int top, int right, int bottom, int clip) {
    // Changes no pixel, so nothing is presented.
    canvasSetViewport(ownCanvas(), left, top, right, bottom, clip != 0);
}

// The viewport's whole area, clipping or not.
void clearviewport(void) {
    const Canvas &own = ownCanvas();
    draw(rectIntersection(own.view, canvasSurface(own)), [](Canvas &c) { rasterClearViewport(c); });
}

void setcolor(int color) { ownCanvas().color = (uint8_t)(color & 15); }

void setfillstyle(int pattern, int color) {
    Canvas &c = ownCanvas();
    c.fillColor = pattern == EMPTY_FILL ? c.background : (uint8_t)(color & 15);
}

void rectangle(int left, int top, int right, int bottom) {
    draw(viewportBox(ownCanvas(), left, top, right, bottom),
         [&](Canvas &c) { rasterRectangle(c, left, top, right, bottom); });
}

void line(int x1, int y1, int x2, int y2) {
    draw(viewportBox(ownCanvas(), x1, y1, x2, y2), [&](Canvas &c) { rasterLine(c, x1, y1, x2, y2); });
}

void fillpoly(int numpoints, const int *polypoints) {
    draw(polygonBox(ownCanvas(), numpoints, polypoints),
         [&](Canvas &c) { rasterFillPoly(c, numpoints, polypoints); });
}

void fillellipse(int x, int y, int xradius, int yradius) {
    draw(ellipseBox(ownCanvas(), x, y, xradius, yradius),
         [&](Canvas &c) { rasterFillEllipse(c, x, y, xradius, yradius); });
}

void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius) {
    draw(ellipseBox(ownCanvas(), x, y, xradius, yradius),
         [&](Canvas &c) { rasterEllipse(c, x, y, stangle, endangle, xradius, yradius); });
}

void putpixel(int x, int y, int color) {
    draw(viewportBox(ownCanvas(), x, y, x, y),
         [&](Canvas &c) { rasterPutPixel(c, x, y, (uint8_t)(color & 15)); });
}

// The drawing thread is the only writer of the pixels, so it reads them without the lock.
int getpixel(int x, int y) { return rasterGetPixel(ownCanvas(), x, y); }

// --- Keys and time ---

int kbhit(void) {
    Layer &L = layer();
    if (!L.open) failNoWindow();
    std::lock_guard<std::mutex> guard(L.lock);
    return L.keys.empty() ? 0 : 1;
}

int getch(void) {
    Layer &L = layer();
    if (!L.open) failNoWindow();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(L.lock);
            if (!L.keys.empty()) {
                const unsigned char code = L.keys.front();
                L.keys.pop_front();
                return (signed char)code;
            }
        }
        waitForKey(1000);
    }
}

void delay(int ms) {
    if (ms <= 0) return;
    if (layer().open) presentBeforeWaiting();
    backendDelay(ms);
}
