// The Xlib presenter, for windows whose surface SDL cannot make: the canvas converted
// into an image of the window's size, in memory shared with the X server where it can.
#include "backends/sdl/x11/internal.h"

#include "draw/convert.h"

#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct XlibPresenter {
    bool active = false;
    Display *display = nullptr;
    Window window = 0;
    Colormap map = 0;
    GC gc = nullptr;
    XImage *image = nullptr;
    XShmSegmentInfo shm{};     // the image's shared memory, when `shared`
    bool shared = false;       // the image lives in memory shared with the X server
    unsigned long pixels[16] = {};
    uint32_t table[16] = {};   // `pixels` as the image's converter takes them
    int bytesPerPixel = 0;     // the converter's pixel size, 0 where XPutPixel must do it
    int scale = 1;             // screen pixels a side per canvas pixel
};

XlibPresenter &presenter() {
    static XlibPresenter *instance = new XlibPresenter; // never destroyed, as the layer
    return *instance;
}

// The pixel size that convertRect can write into the image: its bytes in the host's
// order, as convertRect lays a table entry's bytes; 0 for any other layout.
int directPixelBytes(const XImage *image) {
    const bool nativeOrder = (image->byte_order == LSBFirst) == x11HostIsLsbFirst();
    if (image->bits_per_pixel == 8) return 1;
    if (!nativeOrder || !x11HostIsLsbFirst()) return 0; // narrower pixels are an entry's first bytes
    if (image->bits_per_pixel == 16 || image->bits_per_pixel == 32) return image->bits_per_pixel / 8;
    return 0;
}

// X errors caught while shared memory is tried: the server may refuse it (another
// machine, or no access to the segment), and that is no reason to end the program.
std::atomic<bool> shmRefused{false};
int onShmError(Display *, XErrorEvent *) {
    shmRefused = true;
    return 0;
}

void releaseSharedImage(XlibPresenter &P) {
    if (P.image) XDestroyImage(P.image); // the pixels are the segment's: freed below
    if (P.shm.shmaddr && P.shm.shmaddr != (char *)-1) shmdt(P.shm.shmaddr);
    P.image = nullptr;
    P.shm = {};
}

// The server lets go of the segment before we do.
void detachSharedImage(XlibPresenter &P) {
    XShmDetach(P.display, &P.shm);
    XSync(P.display, False);
    releaseSharedImage(P);
}

// An image of the window's size in memory shared with the X server: false, with
// nothing kept, where the server has no MIT-SHM or cannot attach the segment.
bool makeSharedImage(XlibPresenter &P, const XWindowAttributes &a) {
    if (!XShmQueryExtension(P.display)) return false;
    P.image = XShmCreateImage(P.display, a.visual, (unsigned)a.depth, ZPixmap, nullptr, &P.shm,
                              (unsigned)a.width, (unsigned)a.height);
    if (P.image == nullptr) return false;
    P.shm.shmid = shmget(IPC_PRIVATE, (size_t)P.image->bytes_per_line * (size_t)a.height, IPC_CREAT | 0600);
    if (P.shm.shmid < 0) {
        releaseSharedImage(P);
        return false;
    }
    P.shm.shmaddr = P.image->data = (char *)shmat(P.shm.shmid, nullptr, 0);
    P.shm.readOnly = False;
    shmRefused = false;
    bool attached = false;
    if (P.shm.shmaddr != (char *)-1) {
        XSync(P.display, False);
        XErrorHandler previous = XSetErrorHandler(onShmError);
        attached = XShmAttach(P.display, &P.shm);
        XSync(P.display, False);
        XSetErrorHandler(previous);
        attached = attached && !shmRefused;
    }
    shmctl(P.shm.shmid, IPC_RMID, nullptr); // gone once both sides detach
    if (!attached) {
        releaseSharedImage(P);
        return false;
    }
    memset(P.image->data, 0, (size_t)P.image->bytes_per_line * (size_t)a.height);
    return true;
}

bool makePlainImage(XlibPresenter &P, const XWindowAttributes &a) {
    P.image = XCreateImage(P.display, a.visual, (unsigned)a.depth, ZPixmap, 0, nullptr,
                           (unsigned)a.width, (unsigned)a.height, 32, 0);
    if (P.image != nullptr)
        P.image->data = (char *)calloc((size_t)P.image->bytes_per_line, (size_t)a.height);
    if (P.image != nullptr && P.image->data != nullptr) return true;
    if (P.image) XDestroyImage(P.image);
    P.image = nullptr;
    return false;
}

// The whole canvas pixels of `area` that the image shows at the scale, in canvas pixels.
CoreArea withinImage(const XlibPresenter &P, const CoreArea &area) {
    const int w = std::min(area.x + area.width, P.image->width / P.scale) - area.x;
    const int h = std::min(area.y + area.height, P.image->height / P.scale) - area.y;
    return {area.x, area.y, std::max(w, 0), std::max(h, 0)};
}

// Converts the changed area straight into the image, under the core's lock.
void convertToImage(const uint8_t *pixels, int stride, const CoreArea &changed, void *context) {
    XlibPresenter &P = *(XlibPresenter *)context;
    XImage *image = P.image;
    const CoreArea area = withinImage(P, changed);
    if (area.width == 0 || area.height == 0) return;
    const int scale = P.scale;
    const uint8_t *src = pixels + (size_t)area.y * stride + area.x;
    if (P.bytesPerPixel > 0) {
        char *dst = image->data + (size_t)area.y * scale * image->bytes_per_line +
                    (size_t)area.x * scale * P.bytesPerPixel;
        convertRect(src, (size_t)stride, area.width, area.height, (uint8_t *)dst,
                    (size_t)image->bytes_per_line, P.bytesPerPixel, P.table, scale);
        return;
    }
    for (int y = 0; y < area.height * scale; y++)
        for (int x = 0; x < area.width * scale; x++)
            XPutPixel(image, area.x * scale + x, area.y * scale + y,
                      P.pixels[src[(size_t)(y / scale) * stride + x / scale] & 15]);
}

} // namespace

bool x11PresenterStart(SDL_Window *window, std::string &error) {
    SDL_SysWMinfo info;
    if (!x11WindowInfo(window, info)) return false; // `error` keeps SDL's reason
    XlibPresenter &P = presenter();
    P.display = info.info.x11.display;
    P.window = info.info.x11.window;
    XWindowAttributes a;
    if (!XGetWindowAttributes(P.display, P.window, &a)) {
        error = "the X server does not describe the window.";
        return false;
    }
    if (!x11AllocateColours(P.display, P.window, a, P.pixels, P.map, error)) return false;
    P.shared = makeSharedImage(P, a);
    if (!P.shared && !makePlainImage(P, a)) {
        if (P.map) XFreeColors(P.display, P.map, P.pixels, 16, 0);
        error = "out of memory for the window's picture.";
        return false;
    }
    P.bytesPerPixel = directPixelBytes(P.image);
    for (int i = 0; i < 16; i++) P.table[i] = (uint32_t)P.pixels[i];
    P.gc = XCreateGC(P.display, P.window, 0, nullptr);
    P.active = true;
    return true;
}

bool x11PresenterActive(void) { return presenter().active; }

CoreArea x11Present(bool whole, int scale, const uint8_t *frame, int width, int height) {
    XlibPresenter &P = presenter();
    P.scale = scale;
    CoreArea area, taken;
    if (frame != nullptr) {
        taken = {0, 0, width, height};
        area = withinImage(P, taken);
        convertToImage(frame, width, area, &P);
    } else {
        taken = coreTakeDamage(whole, convertToImage, &P);
        area = withinImage(P, taken);
    }
    if (area.width == 0 || area.height == 0) return taken;
    const int x = area.x * scale, y = area.y * scale;
    const unsigned w = (unsigned)(area.width * scale), h = (unsigned)(area.height * scale);
    if (P.shared)
        XShmPutImage(P.display, P.window, P.gc, P.image, x, y, x, y, w, h, False);
    else
        XPutImage(P.display, P.window, P.gc, P.image, x, y, x, y, w, h);
    // The server has read the image before it changes again, and a present that the
    // drawing thread waits for is on the screen.
    XSync(P.display, False);
    return taken;
}

void x11PresenterStop(void) {
    XlibPresenter &P = presenter();
    if (!P.active) return;
    XFreeGC(P.display, P.gc);
    if (P.shared) {
        detachSharedImage(P);
    } else {
        XDestroyImage(P.image); // frees its pixels too
    }
    if (P.map) XFreeColors(P.display, P.map, P.pixels, 16, 0);
    P.image = nullptr;
    P.shared = false;
    P.active = false;
}
