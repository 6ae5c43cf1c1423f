// The browser backend (WebAssembly, built with Emscripten): the page's canvas is the
// window. There is no window thread: the program runs on the page's own thread, and
// delay yields to the browser (Asyncify's emscripten_sleep), so that the page takes
// keys, paints and stays idle meanwhile. The picture is put on the canvas whenever the
// program yields, and at its end.
// What it cannot do: print (backendPrintPicture says so), show text in any face but the
// built-in glyph table's, or take keys that the browser keeps (F10-F12, its shortcuts).
// Loaded at run time: nothing of its own; the page gives what is listed below.
//
// The page provides, on its Module object: `canvas` (the <canvas> element), and may
// provide `bgiFit(width, height)` (sizes the canvas on the screen), `bgiShowError(text)`
// (shows the "Error" message box, clearing `bgiErrorOpen` once it is dismissed) and
// `bgiFocusChanged(focused)`. While the window is open, `bgiPressKey(value)` takes a key
// value as a key event names it ('b', 'Escape') into the key queue as if it were typed.
#include "core/backend.h"
#include "draw/convert.h"
#include "backends/web/keys.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct WebWindow {
    bool open = false;
    bool dirty = false;        // drawn since the latest present
    unsigned keysArrived = 0;  // counts key presses that queued codes
    int callsFromPage = 0;     // > 0 while the page's event handlers run our code
    bool exitHooked = false;
    int width = 0;               // the canvas element's size in pixels
    int height = 0;
    std::vector<uint32_t> rgba;  // the canvas element's RGBA pixels, as last presented
    uint32_t palette[16] = {};   // the 16 colours as those pixels
};

WebWindow &web() {
    static WebWindow *instance = new WebWindow; // never destroyed: used by exit handlers
    return *instance;
}

// The palette as the RGBA bytes of ImageData, read as little-endian words.
uint32_t rgbaOf(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

} // namespace

// --- The page's side ---

// Opens the canvas: 0, or 1 without a canvas element, 2 without a 2D context.
EM_JS(int, jsOpen, (int width, int height, const char *title), {
    var canvas = Module['canvas'];
    if (!canvas || typeof canvas.getContext !== 'function') return 1;
    canvas.width = width;
    canvas.height = height;
    var context = canvas.getContext('2d', {alpha : false});
    if (!context) return 2;
    context.imageSmoothingEnabled = false;
    Module['bgiContext'] = context;
    document.title = UTF8ToString(title);
    if (Module['bgiFit']) Module['bgiFit'](width, height);
    var modifiers = function(e) {
        var altGraph = e.getModifierState && e.getModifierState('AltGraph');
        return (e.ctrlKey ? 1 : 0) | (e.metaKey ? 2 : 0) | (altGraph ? 4 : 0);
    };
    // Queues the codes of a key value; gives how many. A plain call: ccall would take a
    // call during the program's sleep for an asynchronous one and keep the runtime from
    // ending.
    var press = function(value, mods) {
        if (!Module['bgiContext']) return 0;
        var key = _webKeyBuffer();
        stringToUTF8(value, key, 64);
        return _webKeyDown(key, mods);
    };
    var onKey = function(e) {
        if (e.isComposing) return;
        if (press(e.key, modifiers(e)) > 0)
            e.preventDefault(); // the program took it: no scrolling, no browser shortcut
    };
    Module['bgiPressKey'] = function(value) { return press(String(value), 0); };
    var onFocus = function(e) {
        if (Module['bgiFocusChanged']) Module['bgiFocusChanged'](e.type === 'focus');
    };
    var onClick = function() { canvas.focus(); };
    canvas.addEventListener('keydown', onKey);
    canvas.addEventListener('focus', onFocus);
    canvas.addEventListener('blur', onFocus);
    canvas.addEventListener('mousedown', onClick);
    Module['bgiUnlisten'] = function() {
        canvas.removeEventListener('keydown', onKey);
        canvas.removeEventListener('focus', onFocus);
        canvas.removeEventListener('blur', onFocus);
        canvas.removeEventListener('mousedown', onClick);
    };
    return 0;
});

EM_JS(void, jsClose, (void), {
    if (Module['bgiUnlisten']) Module['bgiUnlisten']();
    Module['bgiUnlisten'] = null;
    Module['bgiPressKey'] = null;
    Module['bgiContext'] = null;
});

// Puts the rectangle (x, y, w, h) of the width x height RGBA picture on the canvas.
EM_JS(void, jsPutImage, (const uint32_t *pixels, int width, int height, int x, int y, int w, int h), {
    var context = Module['bgiContext'];
    if (!context) return;
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), 0, 0, x, y, w, h);
});

EM_JS(void, jsFocus, (void), {
    var canvas = Module['canvas'];
    if (canvas && canvas.focus) canvas.focus({preventScroll : true});
});

// 1 when the page shows the message box, 0 when it cannot (no page, as under Node).
EM_JS(int, jsShowError, (const char *text), {
    if (typeof document === 'undefined' || !Module['bgiShowError']) return 0;
    Module['bgiErrorOpen'] = true;
    Module['bgiShowError'](UTF8ToString(text));
    return 1;
});

EM_JS(int, jsErrorOpen, (void), { return Module['bgiErrorOpen'] ? 1 : 0; });

EM_JS(int, jsUnderNode, (void), {
    return typeof process === 'object' && process.versions && process.versions.node ? 1 : 0;
});

namespace {

// Converts the changed area into the RGBA picture.
void convertToRgba(const uint8_t *pixels, int stride, const CoreArea &area, void *context) {
    WebWindow &w = *(WebWindow *)context;
    const int width = std::min(area.x + area.width, w.width) - area.x;
    const int height = std::min(area.y + area.height, w.height) - area.y;
    if (width <= 0 || height <= 0) return;
    convertRect(pixels + (size_t)area.y * stride + area.x, (size_t)stride, width, height,
                (uint8_t *)(w.rgba.data() + (size_t)area.y * w.width + area.x), (size_t)w.width * 4,
                4, w.palette, 1);
}

// Puts what drawing changed since the last present on the canvas, or all of it.
void present(bool whole = false) {
    WebWindow &w = web();
    corePresentStarted();
    w.dirty = false;
    const CoreArea area = coreTakeDamage(whole, convertToRgba, &w);
    const int width = std::min(area.x + area.width, w.width) - area.x;
    const int height = std::min(area.y + area.height, w.height) - area.y;
    if (width > 0 && height > 0) jsPutImage(w.rgba.data(), w.width, w.height, area.x, area.y, width, height);
}

void presentIfDrawn() {
    if (web().open && web().dirty) present();
}

// Whatever was drawn last (Q's clear, say) reaches the canvas as the program ends.
void presentAtExit() { presentIfDrawn(); }

// Yields to the page: its events run and it paints. Not from the page's own handlers,
// which must return before the program can go on. A browser's timer never fires early;
// Node's may, by up to a millisecond (it times from the start of its loop's turn), so
// there a delay sleeps one more, which keeps it from ending early without a clock.
void yieldFor(int ms) {
    if (web().callsFromPage > 0) return;
    static const unsigned slackMs = jsUnderNode() ? 1 : 0;
    emscripten_sleep((unsigned)ms + slackMs);
}

} // namespace

// Where the page writes a key value (UTF-8, at most 64 bytes) for webKeyDown.
extern "C" EMSCRIPTEN_KEEPALIVE char *webKeyBuffer(void) {
    static char buffer[64];
    return buffer;
}

// Called by the page for a key pressed in the canvas: queues its codes; gives how many.
extern "C" EMSCRIPTEN_KEEPALIVE int webKeyDown(const char *key, unsigned modifiers) {
    WebWindow &w = web();
    if (!w.open) return 0;
    w.callsFromPage++;
    const std::string codes = webKeyCodes(key, modifiers);
    if (!codes.empty()) {
        corePushKeys(codes.data(), codes.size());
        w.keysArrived++;
    }
    w.callsFromPage--;
    return (int)codes.size();
}

// --- The backend interface ---

bool backendOpen(const BackendWindowParams &params, std::string &error) {
    WebWindow &w = web();
    switch (jsOpen(params.width, params.height, params.title)) {
    case 0: break;
    case 1: error = "the page has no canvas to draw on."; return false;
    default: error = "the browser gives no 2D drawing context for the canvas."; return false;
    }
    w.width = params.width;
    w.height = params.height;
    w.rgba.assign((size_t)w.width * w.height, 0);
    for (int i = 0; i < 16; i++) w.palette[i] = rgbaOf(kBgiPalette[i]);
    w.open = true;
    w.dirty = false;
    present(true); // the canvas as it is: black
    if (!w.exitHooked) {
        w.exitHooked = true;
        atexit(presentAtExit);
    }
    return true;
}

void backendClose(void) {
    WebWindow &w = web();
    presentIfDrawn();
    jsClose();
    w.open = false;
}

void backendPresentSoon(void) { web().dirty = true; }

void backendPresentNow(void) {
    if (web().open) present();
}

void backendPresentPromptly(void) { backendPresentNow(); }

// The page's events run whenever the program yields; none is waiting now.
void backendSyncEvents(void) { backendPresentNow(); }

void backendRaise(void) { jsFocus(); }

void *backendHandle(void) {
    WebWindow &w = web();
    return w.open ? &w : nullptr;
}

bool backendShowError(const char *text) {
    if (!jsShowError(text)) return false;
    presentIfDrawn();
    while (jsErrorOpen() && web().callsFromPage == 0) emscripten_sleep(50);
    return true;
}

void backendDelay(int ms) { yieldFor(ms); } // the layer has presented what was drawn

void backendWaitForKey(int ms) {
    WebWindow &w = web(); // the layer has presented what was drawn
    const unsigned before = w.keysArrived;
    constexpr int kStepMs = 10;
    for (int waited = 0; waited < ms && w.keysArrived == before && w.callsFromPage == 0;
         waited += kStepMs)
        yieldFor(kStepMs);
}

bool backendPrintPicture(double, const char *, std::string &, std::string &error) {
    error = "printing is not built into this page.";
    return false;
}
