// X11 specifics of the SDL backend; see x11.h.
#include "backends/sdl/x11.h"

#include "core/backend.h"
#include "draw/convert.h"
#include "backends/sdl/popup.h"

#include <cstdlib>
#include <cstring>

#if defined(BW_HAVE_X11)

#include <SDL_syswm.h>
#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string displayName() {
    const char *name = getenv("DISPLAY");
    return name ? name : "";
}

// What is written to standard error while this lives (libxcb writes an X server's
// refusal there itself), kept for a message instead. Standard error is redirected for
// the whole process, which is sound only while no other thread writes: the drawing
// thread waits in backendOpen meanwhile.
std::atomic<int> capturedFrom{-1}; // standard error's own file while a capture runs

class StandardErrorCapture {
public:
    StandardErrorCapture() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || dup2(ends[1], 2) < 0) {
            if (saved_ >= 0) close(saved_);
            saved_ = -1;
            close(ends[0]);
            close(ends[1]);
            return;
        }
        close(ends[1]);
        reader_ = ends[0];
        capturedFrom = saved_;
    }
    ~StandardErrorCapture() { finish(); }
    // Restores standard error; returns what was written, its lines joined by "; ".
    std::string finish() {
        if (saved_ < 0) return "";
        capturedFrom = -1;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        std::string text;
        char buf[512];
        for (ssize_t n; (n = read(reader_, buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
        close(reader_);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
        return text;
    }

private:
    int saved_ = -1, reader_ = -1;
};

// Where the X libraries look for authorizations: XAUTHORITY, else ~/.Xauthority.
std::string authorityFile(bool &fromVariable) {
    const char *named = getenv("XAUTHORITY");
    fromVariable = named && *named;
    if (fromVariable) return named;
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.Xauthority" : "";
}

// False, with the reason, when the authority file is a device that gives data without
// end (/dev/zero, a terminal): the X libraries would read it for ever before they ask
// the server anything. An empty device (/dev/null) or any other file is left to them.
bool authorityReadable(std::string &error) {
    bool fromVariable = false;
    const std::string file = authorityFile(fromVariable);
    struct stat st{};
    if (file.empty() || stat(file.c_str(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        return true;
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    char byte;
    const bool empty = fd >= 0 && read(fd, &byte, 1) == 0;
    if (fd >= 0) close(fd);
    if (empty) return true;
    error = (fromVariable ? "XAUTHORITY names " + file + ", which" : "the X authority file " + file) +
            " is a device, not a file of X authorizations.";
    return false;
}

// The reason an xcb connection failed, naming the display.
std::string connectionFailure(int failure, const std::string &said, int screen) {
    const std::string name = displayName();
    switch (failure) {
    case XCB_CONN_ERROR:
        if (!said.empty()) return "the X server of display " + name + " refused the connection: " + said + ".";
        return "no X server answers at display " + name + ".";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "DISPLAY is \"" + name + "\", which names no X display.";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "the X server of display " + name + " has no screen " + std::to_string(screen) + ".";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory while connecting to display " + name + ".";
    default:
        return "the connection to display " + name + " failed (xcb error " + std::to_string(failure) + ").";
    }
}

// The screen number that DISPLAY names after its last dot, 0 if none.
int namedScreen() {
    const std::string name = displayName();
    const size_t colon = name.rfind(':'), dot = name.rfind('.');
    if (colon == std::string::npos || dot == std::string::npos || dot < colon) return 0;
    return atoi(name.c_str() + dot + 1);
}

std::atomic<unsigned long> openWindow{0}; // the X window once it is open, else 0

[[noreturn]] void endWith(const std::string &reason) {
    const std::string text = openWindow.load() ? reason : "Cannot open the window: " + reason;
    coreMessage(text.c_str());
    coreEndProcess(1);
}

// Xlib's own handlers print their message and call exit from whichever thread met the
// error, under the other thread's feet; these end the process through the core.
int onProtocolError(Display *display, XErrorEvent *e) {
    const unsigned long window = openWindow.load();
    if (window != 0 && e->resourceid == window &&
        (e->error_code == BadWindow || e->error_code == BadDrawable))
        endWith("the window was destroyed by another program.");
    char text[160] = "";
    XGetErrorText(display, e->error_code, text, sizeof text);
    endWith("X protocol error on display " + displayName() + ": " + text + " (request " +
            std::to_string(e->request_code) + "." + std::to_string(e->minor_code) + ").");
}

int onConnectionLost(Display *) { endWith("lost the connection to the display " + displayName() + "."); }

bool windowInfo(SDL_Window *window, SDL_SysWMinfo &info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

const char *visualClassName(int c) {
    static const char *const names[] = {"StaticGray", "GrayScale", "StaticColor",
                                        "PseudoColor", "TrueColor", "DirectColor"};
    return c >= 0 && c < 6 ? names[c] : "unknown";
}

// Allocates the 16 colours in the colour map: true only when each is exact to the 8
// bits of the palette. What was allocated is freed again on failure.
bool allocateExact(Display *display, Colormap map, unsigned long pixels[16]) {
    int done = 0;
    bool exact = true;
    for (; done < 16 && exact; done++) {
        const uint32_t rgb = kBgiPalette[done];
        XColor c{};
        c.red = (unsigned short)((rgb >> 16) * 257);
        c.green = (unsigned short)(((rgb >> 8) & 0xFF) * 257);
        c.blue = (unsigned short)((rgb & 0xFF) * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(display, map, &c)) break;
        pixels[done] = c.pixel;
        exact = (c.red >> 8) == (rgb >> 16) && (c.green >> 8) == ((rgb >> 8) & 0xFF) &&
                (c.blue >> 8) == (rgb & 0xFF);
    }
    if (done == 16 && exact) return true;
    if (done > 0) XFreeColors(display, map, pixels, done, 0);
    return false;
}

// One channel of a palette colour as the field of a pixel under `mask`: the top bits of
// the 8-bit value where the field is narrower (as SDL maps colours), else the value
// scaled to the field.
unsigned long channelField(uint32_t value, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (!(mask >> shift & 1)) shift++;
    while (mask >> (shift + bits) & 1) bits++;
    const unsigned long field = bits <= 8 ? value >> (8 - bits)
                                          : (value * ((1ul << bits) - 1) + 127) / 255;
    return field << shift;
}

unsigned long maskedPixel(const Visual *v, uint32_t rgb) {
    return channelField(rgb >> 16, v->red_mask) | channelField((rgb >> 8) & 0xFF, v->green_mask) |
           channelField(rgb & 0xFF, v->blue_mask);
}

// Whether the colour map shows the 16 colours' pixels as the palette's colours, to its
// 8 bits; asked of the server in one request.
bool shownExactly(Display *display, Colormap map, const unsigned long pixels[16]) {
    XColor shown[16]{};
    for (int i = 0; i < 16; i++) shown[i].pixel = pixels[i];
    XQueryColors(display, map, shown, 16);
    for (int i = 0; i < 16; i++) {
        const uint32_t rgb = kBgiPalette[i];
        const XColor &c = shown[i];
        if ((c.red >> 8) != (rgb >> 16) || (c.green >> 8) != ((rgb >> 8) & 0xFF) ||
            (c.blue >> 8) != (rgb & 0xFF))
            return false;
    }
    return true;
}

// A DirectColor map translates each channel's field through a table of its own: the
// entries that the palette's fields select are set to the palette's exact levels, so
// that a screen of 5 or 6 bits a channel shows the 16 colours exactly too.
void storeExactLevels(Display *display, Colormap map, const Visual *v) {
    for (uint32_t level : {0x00u, 0x55u, 0xAAu, 0xFFu}) {
        XColor c{};
        c.pixel = channelField(level, v->red_mask) | channelField(level, v->green_mask) |
                  channelField(level, v->blue_mask);
        c.red = c.green = c.blue = (unsigned short)(level * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(display, map, &c);
    }
}

// The pixels of the 16 colours in a TrueColor or DirectColor window; false unless the
// screen shows each exactly.
bool maskedExact(Display *display, const XWindowAttributes &a, unsigned long pixels[16]) {
    if (a.visual->c_class == DirectColor) storeExactLevels(display, a.colormap, a.visual);
    for (int i = 0; i < 16; i++) pixels[i] = maskedPixel(a.visual, kBgiPalette[i]);
    return shownExactly(display, a.colormap, pixels);
}

int maskBits(unsigned long mask) {
    int bits = 0;
    for (; mask; mask >>= 1) bits += (int)(mask & 1);
    return bits;
}

// Whether a window in this visual can show the 16 colours exactly: a fixed channel of
// an even number of bits holds 0x55 and 0xAA exactly; a channel with a table of its own
// needs four entries; a writable map needs 16 cells.
bool visualCanBeExact(const XVisualInfo &v) {
    const int bits[3] = {maskBits(v.red_mask), maskBits(v.green_mask), maskBits(v.blue_mask)};
    bool all = true;
    for (int b : bits) all = all && (v.c_class == DirectColor ? b >= 2 : b >= 2 && b % 2 == 0);
    if (v.c_class == TrueColor || v.c_class == DirectColor) return all;
    return v.c_class == PseudoColor && v.colormap_size >= 16 && v.bits_per_rgb % 2 == 0;
}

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
    int width = 0, height = 0; // the canvas's size
    std::vector<uint8_t> frame; // a copy of the canvas for drawing the menu over
};

XlibPresenter &presenter() {
    static XlibPresenter *instance = new XlibPresenter; // never destroyed, as the layer
    return *instance;
}

// The window's colours: in the screen's shared colour map where the window's visual
// is the screen's own (so that they show without a window manager installing a map),
// else in the window's map.
bool allocateColours(XlibPresenter &P, const XWindowAttributes &a, std::string &error) {
    Screen *screen = a.screen;
    P.map = 0; // nothing allocated yet
    bool exact = false;
    if (a.visual->c_class == TrueColor || a.visual->c_class == DirectColor) {
        exact = maskedExact(P.display, a, P.pixels);
    } else if (a.visual == DefaultVisualOfScreen(screen) &&
               allocateExact(P.display, DefaultColormapOfScreen(screen), P.pixels)) {
        P.map = DefaultColormapOfScreen(screen);
        XSetWindowColormap(P.display, P.window, P.map);
        exact = true;
    } else if (allocateExact(P.display, a.colormap, P.pixels)) {
        P.map = a.colormap;
        exact = true;
    }
    if (!exact)
        error = "the X screen (depth " + std::to_string(a.depth) + ", " +
                visualClassName(a.visual->c_class) + " visual) cannot show the 16 colours exactly.";
    return exact;
}

bool hostIsLsbFirst() {
    const uint16_t one = 1;
    return *(const uint8_t *)&one == 1;
}

// --- The error box's process ---

constexpr int kBoxAppearMs = 5000; // how long a box may take to be on the screen
constexpr int kBoxPollMs = 100;

// The value of a window's text property, or "" (the reply is asked for at once, read later).
std::string propertyText(xcb_connection_t *c, xcb_get_property_cookie_t cookie) {
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (reply == nullptr) return "";
    const std::string text((const char *)xcb_get_property_value(reply),
                           (size_t)xcb_get_property_value_length(reply));
    free(reply);
    return text;
}

// The children of each window, asked for together and read in order.
std::vector<xcb_window_t> childrenOf(xcb_connection_t *c, const std::vector<xcb_window_t> &parents) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t w : parents) cookies.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> children;
    for (xcb_query_tree_cookie_t cookie : cookies) {
        xcb_query_tree_reply_t *reply = xcb_query_tree_reply(c, cookie, nullptr);
        if (reply == nullptr) continue;
        const xcb_window_t *first = xcb_query_tree_children(reply);
        children.insert(children.end(), first, first + xcb_query_tree_children_length(reply));
        free(reply);
    }
    return children;
}

// Whether one of the windows is viewable and called "Error".
bool anyShownError(xcb_connection_t *c, const std::vector<xcb_window_t> &windows, xcb_atom_t netName) {
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t name, netName;
    };
    std::vector<Asked> asked;
    for (xcb_window_t w : windows)
        asked.push_back({xcb_get_window_attributes(c, w),
                         xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
                         xcb_get_property(c, 0, w, netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 16)});
    bool found = false;
    for (const Asked &a : asked) { // every reply is read, so that none is left queued
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(c, a.attributes, nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        const std::string name = propertyText(c, a.name), net = propertyText(c, a.netName);
        found = found || (viewable && (name == "Error" || net == "Error"));
    }
    return found;
}

// Whether a window called "Error" is on the screen: a top-level window, or one within a
// window manager's frame (two levels down at most).
bool errorBoxShown(xcb_connection_t *c, xcb_window_t root) {
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), nullptr);
    const xcb_atom_t netName = atom ? atom->atom : (xcb_atom_t)XCB_ATOM_WM_NAME;
    free(atom);
    std::vector<xcb_window_t> level = childrenOf(c, {root});
    for (int depth = 0; depth < 3 && !level.empty(); depth++) {
        if (anyShownError(c, level, netName)) return true;
        level = childrenOf(c, level);
    }
    return false;
}

void endOwnGroup(int) { kill(0, SIGKILL); }

// The box's process: a process group of its own (SDL shows the box in a child of it),
// which ends as a whole when the program does.
[[noreturn]] void runBoxProcess(const char *text, pid_t program, int inheritedX) {
    close(inheritedX); // the program's connection, not this process's
    setpgid(0, 0);
    struct sigaction ending{};
    ending.sa_handler = endOwnGroup;
    sigaction(SIGTERM, &ending, nullptr);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != program) _exit(1); // the program ended before the line above
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr);
    _exit(shown == 0 ? 0 : 1);
}

// Waits for the box's process; gives up on it (and ends it) when no box was on the
// screen within kBoxAppearMs. True when the box was shown and dismissed.
bool waitForBox(pid_t box, xcb_connection_t *watch, xcb_window_t root) {
    bool shown = false;
    for (int waited = 0;; waited += kBoxPollMs) {
        int status = 0;
        const pid_t ended = waitpid(box, &status, shown ? 0 : WNOHANG);
        if (ended == box) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (ended != 0 || shown) continue;
        shown = errorBoxShown(watch, root);
        if (shown) continue;
        if (waited >= kBoxAppearMs) {
            kill(-box, SIGKILL);
            while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        usleep(kBoxPollMs * 1000);
    }
}


// The pixel size that convertRect can write into the image: its bytes in the host's
// order, as convertRect lays a table entry's bytes; 0 for any other layout.
int directPixelBytes(const XImage *image) {
    const bool nativeOrder = (image->byte_order == LSBFirst) == hostIsLsbFirst();
    if (image->bits_per_pixel == 8) return 1;
    if (!nativeOrder || !hostIsLsbFirst()) return 0; // narrower pixels are an entry's first bytes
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

bool x11ShowErrorBox(const char *text) {
    int screenNumber = namedScreen();
    xcb_connection_t *watch = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(watch)) {
        xcb_disconnect(watch);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(watch));
    for (int i = 0; i < screenNumber && screens.rem > 0; i++) xcb_screen_next(&screens);
    const xcb_window_t root = screens.rem > 0 ? screens.data->root : 0;
    const pid_t program = getpid();
    const pid_t box = root ? fork() : -1;
    if (box == 0) runBoxProcess(text, program, xcb_get_file_descriptor(watch));
    bool dismissed = false;
    if (box > 0) {
        setpgid(box, box); // as the box's process does itself: whichever runs first
        dismissed = waitForBox(box, watch, root);
    }
    xcb_disconnect(watch);
    return dismissed;
}

void x11RestoreStandardError(void) {
    const int saved = capturedFrom.exchange(-1);
    if (saved >= 0) dup2(saved, 2);
}

bool x11InUse(void) {
    const char *display = getenv("DISPLAY"), *driver = getenv("SDL_VIDEODRIVER");
    return display && *display && (!driver || !*driver || strcmp(driver, "x11") == 0);
}

// The check's connection, kept until SDL has made its own: an X server without
// -noreset resets when its last client leaves, and a connection made meanwhile fails.
static xcb_connection_t *heldCheck = nullptr;
// The desktop's scale as the display's X resources give it, read by the check.
static double xftScale = 1.0;

// Xft.dpi among X resources ("name:\tvalue" lines; the last one counts) as a scale,
// 96 dpi being 1.0; 1.0 where it is missing or out of reason.
static double xftScaleFromResources(const std::string &resources) {
    double scale = 1.0;
    size_t at = 0;
    while (at < resources.size()) {
        size_t end = resources.find('\n', at);
        if (end == std::string::npos) end = resources.size();
        size_t i = resources.find_first_not_of(" \t", at);
        const char *name = "Xft.dpi";
        if (i < end && resources.compare(i, strlen(name), name) == 0) {
            i = resources.find_first_not_of(" \t", i + strlen(name));
            if (i < end && resources[i] == ':') {
                const double dpi = strtod(resources.substr(i + 1, end - i - 1).c_str(), nullptr);
                scale = dpi >= 96 && dpi < 96.0 * kCoreMaxScale * 2 ? dpi / 96 : 1.0;
            }
        }
        at = end + 1;
    }
    return scale;
}

// The X resources are the RESOURCE_MANAGER property of the first screen's root window.
static double xftScaleOf(xcb_connection_t *c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 0) return 1.0;
    return xftScaleFromResources(propertyText(
        c, xcb_get_property(c, 0, screens.data->root, XCB_ATOM_RESOURCE_MANAGER,
                            XCB_ATOM_STRING, 0, 1 << 20)));
}

bool x11CheckDisplay(std::string &error) {
    x11EndCheck();
    if (!authorityReadable(error)) return false;
    std::string said;
    int failure = 0;
    // A busy X server now and then resets a new connection unanswered: tried again.
    for (int tries = 0; tries < 3; tries++) {
        if (tries) usleep(20 * 1000);
        int screen = namedScreen();
        StandardErrorCapture capture;
        xcb_connection_t *connection = xcb_connect(nullptr, &screen);
        said = capture.finish();
        failure = xcb_connection_has_error(connection);
        if (failure == 0) {
            heldCheck = connection;
            xftScale = xftScaleOf(connection);
            return true;
        }
        xcb_disconnect(connection);
        if (failure != XCB_CONN_ERROR || !said.empty()) break;
    }
    error = connectionFailure(failure, said, namedScreen());
    return false;
}

void x11EndCheck(void) {
    if (heldCheck) xcb_disconnect(heldCheck);
    heldCheck = nullptr;
}

// A socket connected to the local X server of display `number`: its abstract socket
// where there is one, else its socket file, as libxcb tries them; -1 if neither.
static int localServerSocket(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const socklen_t size =
            (socklen_t)(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<sockaddr *>(&address), size) == 0) return fd;
        close(fd);
    }
    return -1;
}

// The X connection setup request, with the display's MIT cookie where the authority
// file has one, so that the server can let it in without noting a refused client.
static std::string setupRequest(int number) {
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    const std::string display = std::to_string(number);
    char cookieName[] = "MIT-MAGIC-COOKIE-1";
    char *names[] = {cookieName};
    int nameSizes[] = {(int)strlen(cookieName)};
    Xauth *auth = XauGetBestAuthByAddr(FamilyLocal, (unsigned short)strlen(host), host,
                                       (unsigned short)display.size(), display.c_str(), 1,
                                       names, nameSizes);
    const std::string name = auth ? std::string(auth->name, auth->name_length) : "";
    const std::string data = auth ? std::string(auth->data, auth->data_length) : "";
    if (auth) XauDisposeAuth(auth);
    const auto padded = [](std::string text) { return text.append((4 - text.size() % 4) % 4, '\0'); };
    const uint16_t head[] = {11, 0, (uint16_t)name.size(), (uint16_t)data.size(), 0};
    std::string request(hostIsLsbFirst() ? "l" : "B");
    request.push_back('\0');
    request.append(reinterpret_cast<const char *>(head), sizeof head);
    return request + padded(name) + padded(data);
}

// Whether the local server took `request` and answered (or hung up) before `deadline`.
static bool answersBefore(int fd, const std::string &request,
                          std::chrono::steady_clock::time_point deadline) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != (ssize_t)request.size())
        return true; // hung up at once: an answer, which the check then names
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)left.count());
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true; // not a hang; the check says what it is
    }
}

X11Check x11CheckDisplayWithin(int limitMs, std::string &error) {
    x11EndCheck();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    if (!authorityReadable(error)) return X11_CHECK_FAILED;
    char *host = nullptr;
    int number = 0;
    const bool parsed = xcb_parse_display(nullptr, &host, &number, nullptr) != 0;
    const bool local = parsed && (*host == '\0' || strcmp(host, "unix") == 0);
    free(host);
    if (!local) return X11_CHECK_NOT_RUN;
    const int probe = localServerSocket(number);
    if (probe < 0) return X11_CHECK_NOT_RUN; // libxcb tries TCP next, which only a thread bounds
    const bool answered = answersBefore(probe, setupRequest(number), deadline);
    // Held until the check has its own connection: the server has a client meanwhile.
    const bool passed = answered && x11CheckDisplay(error);
    close(probe);
    if (!answered) error = coreNoAnswerWithin(limitMs);
    return passed ? X11_CHECK_PASSED : answered ? X11_CHECK_FAILED : X11_CHECK_TIMED_OUT;
}

void x11PrepareVideo(void) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // With XRandR SDL lists every X screen as a display at (0, 0) and puts a window on
    // the first; without it SDL knows the named screen alone.
    if (namedScreen() != 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

void x11HandleErrors(void) {
    XSetErrorHandler(onProtocolError);
    XSetIOErrorHandler(onConnectionLost);
}

void x11WindowOpened(SDL_Window *window) {
    SDL_SysWMinfo info;
    if (window == nullptr || !windowInfo(window, info)) {
        openWindow = 0;
        return;
    }
    openWindow = (unsigned long)info.info.x11.window;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void x11CheckDestroyed(const SDL_Event &event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent &x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && openWindow.load() != 0 && x.xdestroywindow.window == openWindow.load())
        endWith("the window was destroyed by another program.");
}

bool x11OnNamedScreen(SDL_Window *window) {
    SDL_SysWMinfo info;
    if (!windowInfo(window, info)) return true;
    if (ScreenCount(info.info.x11.display) == 1) return true; // no need to ask the server
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return true;
    return XScreenNumberOfScreen(a.screen) == DefaultScreen(info.info.x11.display);
}

bool x11WaitForInput(SDL_Window *window, int wakeFd, int timeoutMs) {
    SDL_SysWMinfo info;
    if (!windowInfo(window, info)) return false;
    Display *display = info.info.x11.display;
    if (XPending(display) > 0) return true; // read already, or readable now
    pollfd ready[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (poll(ready, 2, timeoutMs) < 0 && errno == EINTR) {
    }
    return true;
}

bool x11PresenterStart(SDL_Window *window, std::string &error) {
    SDL_SysWMinfo info;
    if (!windowInfo(window, info)) return false; // `error` keeps SDL's reason
    XlibPresenter &P = presenter();
    P.display = info.info.x11.display;
    P.window = info.info.x11.window;
    XWindowAttributes a;
    if (!XGetWindowAttributes(P.display, P.window, &a)) {
        error = "the X server does not describe the window.";
        return false;
    }
    if (!allocateColours(P, a, error)) return false;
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

CoreArea x11Present(bool whole, int scale, bool withMenu) {
    XlibPresenter &P = presenter();
    corePresentStarted();
    P.scale = scale;
    CoreArea area, taken;
    if (withMenu) {
        // The menu goes over a copy: all of it is shown.
        coreTakeDamage(true, nullptr, nullptr);
        coreCopyFrame(P.frame, P.width, P.height);
        popupDrawOver(P.frame, P.width, P.height);
        area = withinImage(P, {0, 0, P.width, P.height});
        convertToImage(P.frame.data(), P.width, area, &P);
        taken = {0, 0, P.width, P.height};
    } else {
        const CoreArea changed = coreTakeDamage(whole, convertToImage, &P);
        if (whole) P.width = changed.width, P.height = changed.height; // the canvas's size
        area = withinImage(P, changed);
        taken = changed;
    }
    if (area.width == 0 || area.height == 0) return taken;
    const int x = area.x * scale, y = area.y * scale;
    const unsigned w = (unsigned)(area.width * scale), h = (unsigned)(area.height * scale);
    if (P.shared) {
        XShmPutImage(P.display, P.window, P.gc, P.image, x, y, x, y, w, h, False);
        XSync(P.display, False); // the server has read the image before it changes again
    } else {
        XPutImage(P.display, P.window, P.gc, P.image, x, y, x, y, w, h);
        XSync(P.display, False); // done before a present from the drawing thread may follow
    }
    return taken;
}

// --- Presenting from the drawing thread ---

// The drawing thread's own connection and image, made on its first present: SDL's
// connection belongs to the window thread, whose wait for events must see every event.
// Ours selects none, so waiting on it reads nothing meant for that thread.
struct HerePresenter {
    bool tried = false;      // made, or found impossible, for `window`
    unsigned long window = 0;
    XlibPresenter image;     // its display is ours; active once ready
};

HerePresenter &here() {
    static HerePresenter *instance = new HerePresenter; // never destroyed, as the layer
    return *instance;
}

// About this many screen pixels in each part of an area that is put as soon as it is
// converted, so that the X server copies one part while the next is converted.
constexpr int kPartPixels = 96 * 1024;

// Converts the changed area into our image and puts it in parts, under the core's lock.
void convertAndPut(const uint8_t *pixels, int stride, const CoreArea &changed, void *context) {
    XlibPresenter &P = *(XlibPresenter *)context;
    const CoreArea area = withinImage(P, changed);
    if (area.width == 0 || area.height == 0) return;
    const int s = P.scale;
    const int rows = std::max(1, kPartPixels / (area.width * s * s));
    for (int y = area.y; y < area.y + area.height; y += rows) {
        const CoreArea part{area.x, y, area.width, std::min(rows, area.y + area.height - y)};
        convertToImage(pixels, stride, part, &P);
        XShmPutImage(P.display, P.window, P.gc, P.image, part.x * s, part.y * s, part.x * s,
                     part.y * s, (unsigned)(part.width * s), (unsigned)(part.height * s), False);
        XFlush(P.display);
    }
}

// Our connection, image and colours for `window`: false where presenting from here
// cannot be done as the window thread does it (no MIT-SHM, a pixel layout that the
// converter does not write); nothing is kept then.
bool startHere(HerePresenter &H, unsigned long window, int scale, const uint32_t *table) {
    XlibPresenter &P = H.image;
    if (!table && !presenter().active) return false;
    P.display = XOpenDisplay(nullptr);
    if (P.display == nullptr) return false;
    P.window = (Window)window;
    XWindowAttributes a;
    if (!XGetWindowAttributes(P.display, P.window, &a) || !makeSharedImage(P, a)) {
        XCloseDisplay(P.display);
        P.display = nullptr;
        return false;
    }
    P.shared = true;
    P.bytesPerPixel = directPixelBytes(P.image);
    if (P.bytesPerPixel == 0) {
        detachSharedImage(P);
        XCloseDisplay(P.display);
        P.display = nullptr;
        return false;
    }
    memcpy(P.table, table ? table : presenter().table, sizeof P.table);
    P.scale = scale;
    P.gc = XCreateGC(P.display, P.window, 0, nullptr);
    P.active = true;
    return true;
}

double x11XftScale(void) { return xftScale; }

bool x11PresenterShared(void) { return presenter().active && presenter().shared; }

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

void x11WindowClosed(void) { openWindow = 0; }

bool x11PresentHere(unsigned long window, int scale, const uint32_t *table) {
    HerePresenter &H = here();
    if (H.window != window) x11PresentHereStop();
    if (!H.tried) {
        H.tried = true;
        H.window = window;
        if (!x11InUse() || window == 0 || !startHere(H, window, scale, table)) return false;
    }
    XlibPresenter &P = H.image;
    if (!P.active) return false;
    corePresentStarted();
    const CoreArea area = coreTakeDamage(false, convertAndPut, &P);
    // Once the server has taken every part, no later present can land beneath this one,
    // and the image may change again.
    if (area.width > 0 && area.height > 0) XSync(P.display, False);
    return true;
}

void x11PresentHereStop(void) {
    HerePresenter &H = here();
    XlibPresenter &P = H.image;
    if (P.active) {
        XFreeGC(P.display, P.gc);
        detachSharedImage(P);
        XCloseDisplay(P.display);
    }
    P = XlibPresenter{};
    H.tried = false;
    H.window = 0;
}

bool x11ExactColours(SDL_Window *window, std::string &note) {
    SDL_SysWMinfo info;
    if (!windowInfo(window, info)) return true;
    Display *display = info.info.x11.display;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, info.info.x11.window, &a)) return true;
    if (a.visual->c_class != DirectColor && a.visual->c_class != TrueColor) return true;
    unsigned long pixels[16];
    if (maskedExact(display, a, pixels)) return true;
    note = "the X screen (depth " + std::to_string(a.depth) + ", " + visualClassName(a.visual->c_class) +
           " visual) cannot show the 16 colours exactly; they are shown as near as it can.";
    return false;
}

bool x11ChooseExactVisual(SDL_Window *window) {
    SDL_SysWMinfo info;
    if (!windowInfo(window, info)) return false;
    Display *display = info.info.x11.display;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, info.info.x11.window, &a)) return false;
    XVisualInfo wanted{};
    wanted.screen = XScreenNumberOfScreen(a.screen);
    int count = 0;
    XVisualInfo *visuals = XGetVisualInfo(display, VisualScreenMask, &wanted, &count);
    VisualID chosen = 0;
    for (int pass = 0; pass < 2 && chosen == 0; pass++) // the screen's own visual first
        for (int i = 0; i < count && chosen == 0; i++)
            if ((pass == 1 || visuals[i].visual == DefaultVisualOfScreen(a.screen)) &&
                visuals[i].visualid != a.visual->visualid && visualCanBeExact(visuals[i]))
                chosen = visuals[i].visualid;
    if (visuals) XFree(visuals);
    if (chosen == 0) return false;
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(chosen).c_str());
    return true;
}

#else // no X11 in this build

bool x11InUse(void) { return false; }
void x11RestoreStandardError(void) {}
bool x11CheckDisplay(std::string &) { return true; }
X11Check x11CheckDisplayWithin(int, std::string &) { return X11_CHECK_NOT_RUN; }
void x11EndCheck(void) {}
void x11PrepareVideo(void) {}
void x11HandleErrors(void) {}
void x11WindowOpened(SDL_Window *) {}
void x11CheckDestroyed(const SDL_Event &) {}
bool x11OnNamedScreen(SDL_Window *) { return true; }
bool x11WaitForInput(SDL_Window *, int, int) { return false; }
bool x11PresenterStart(SDL_Window *, std::string &) { return false; }
bool x11PresenterActive(void) { return false; }
CoreArea x11Present(bool, int, bool) { return {0, 0, 0, 0}; }
double x11XftScale(void) { return 1; }
bool x11PresenterShared(void) { return false; }
void x11PresenterStop(void) {}
void x11WindowClosed(void) {}
bool x11ExactColours(SDL_Window *, std::string &) { return true; }
bool x11ChooseExactVisual(SDL_Window *) { return false; }
bool x11ShowErrorBox(const char *) { return false; }
bool x11PresentHere(unsigned long, int, const uint32_t *) { return false; }
void x11PresentHereStop(void) {}

#endif
