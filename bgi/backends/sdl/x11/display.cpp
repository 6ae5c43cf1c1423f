// Display names and X errors: what is wrong with the display is named before SDL tries
// it, and an X error or a lost connection ends the process through the core.
#include "backends/sdl/x11/internal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// The reason an xcb connection failed, naming the display.
std::string connectionFailure(int failure, const std::string &said, int screen) {
    const std::string name = x11DisplayName();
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

std::atomic<unsigned long> openWindow{0}; // the X window once it is open, else 0

// The process that installed the handlers.
pid_t handlersOwner = 0;

// Xlib calls the handlers below from inside its own calls, and often because an allocation
// of its own failed: they allocate nothing, since an exception thrown through Xlib and SDL
// would leave both half-way through (SDL's window half destroyed, and destroyed again later).
const char *displayNameText() {
    const char *name = getenv("DISPLAY");
    return name ? name : "";
}

[[noreturn]] void endWith(const char *reason) {
    // Each connection of the process (SDL's, a box's, the file chooser's) meets a lost
    // display on its own thread: the first says so and ends the process, once.
    // A child that a library forked with our handlers (SDL's message box) ends quietly:
    // the program itself says it.
    static std::atomic<bool> ending{false};
    if (getpid() != handlersOwner) _exit(1);
    if (ending.exchange(true))
        for (;;) pause();
    char text[512];
    snprintf(text, sizeof text, "%s%s", openWindow.load() ? "" : "Cannot open the window: ", reason);
    coreMessage(text);
    coreEndProcess(1);
}

// Xlib's own handlers print their message and call exit from whichever thread met the
// error, under the other thread's feet; these end the process through the core.
int onProtocolError(Display *display, XErrorEvent *e) {
    const unsigned long window = openWindow.load();
    if (window != 0 && e->resourceid == window &&
        (e->error_code == BadWindow || e->error_code == BadDrawable))
        endWith("the window was destroyed by another program.");
    char error[160] = "";
    XGetErrorText(display, e->error_code, error, sizeof error);
    char text[384];
    snprintf(text, sizeof text, "X protocol error on display %s: %s (request %d.%d).",
             displayNameText(), error, (int)e->request_code, (int)e->minor_code);
    endWith(text);
}

int onConnectionLost(Display *) {
    char text[320];
    snprintf(text, sizeof text, "lost the connection to the display %s.", displayNameText());
    endWith(text);
}

// The check's connection, kept until SDL has made its own: an X server without
// -noreset resets when its last client leaves, and a connection made meanwhile fails.
xcb_connection_t *heldCheck = nullptr;
// The desktop's scale as the display's X resources give it, read by the check.
double xftScale = 1.0;

// Xft.dpi among X resources ("name:\tvalue" lines; the last one counts) as a scale,
// 96 dpi being 1.0; 1.0 where it is missing or out of reason.
double xftScaleFromResources(const std::string &resources) {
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
double xftScaleOf(xcb_connection_t *c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (screens.rem == 0) return 1.0;
    return xftScaleFromResources(x11PropertyText(
        c, xcb_get_property(c, 0, screens.data->root, XCB_ATOM_RESOURCE_MANAGER,
                            XCB_ATOM_STRING, 0, 1 << 20)));
}

} // namespace

std::string x11DisplayName() { return displayNameText(); }

bool x11AuthorityReadable(std::string &error) {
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

int x11NamedScreen() {
    const std::string name = x11DisplayName();
    const size_t colon = name.rfind(':'), dot = name.rfind('.');
    if (colon == std::string::npos || dot == std::string::npos || dot < colon) return 0;
    return atoi(name.c_str() + dot + 1);
}

bool x11WindowInfo(SDL_Window *window, SDL_SysWMinfo &info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

std::string x11PropertyText(xcb_connection_t *c, xcb_get_property_cookie_t cookie) {
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (reply == nullptr) return "";
    const std::string text((const char *)xcb_get_property_value(reply),
                           (size_t)xcb_get_property_value_length(reply));
    free(reply);
    return text;
}

bool x11HostIsLsbFirst() {
    const uint16_t one = 1;
    return *(const uint8_t *)&one == 1;
}

void x11RestoreStandardError(void) {
    const int saved = capturedFrom.exchange(-1);
    if (saved >= 0) dup2(saved, 2);
}

bool x11InUse(void) {
    const char *display = getenv("DISPLAY"), *driver = getenv("SDL_VIDEODRIVER");
    return display && *display && (!driver || !*driver || strcmp(driver, "x11") == 0);
}

bool x11CheckDisplay(std::string &error) {
    x11EndCheck();
    if (!x11AuthorityReadable(error)) return false;
    std::string said;
    int failure = 0;
    // A busy X server now and then resets a new connection unanswered: tried again.
    for (int tries = 0; tries < 3; tries++) {
        if (tries) usleep(20 * 1000);
        int screen = x11NamedScreen();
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
    error = connectionFailure(failure, said, x11NamedScreen());
    return false;
}

void x11EndCheck(void) {
    if (heldCheck) xcb_disconnect(heldCheck);
    heldCheck = nullptr;
}

void x11PrepareVideo(void) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // With XRandR SDL lists every X screen as a display at (0, 0) and puts a window on
    // the first; without it SDL knows the named screen alone.
    if (x11NamedScreen() != 0) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

void x11HandleErrors(void) {
    handlersOwner = getpid();
    XSetErrorHandler(onProtocolError);
    XSetIOErrorHandler(onConnectionLost);
}

void x11HandleConnectionLoss(void) {
    if (x11InUse()) XSetIOErrorHandler(onConnectionLost);
}

void x11WindowOpened(SDL_Window *window) {
    SDL_SysWMinfo info;
    if (window == nullptr || !x11WindowInfo(window, info)) {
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

bool x11WindowFramed(SDL_Window *window) {
    SDL_SysWMinfo info;
    if (!x11WindowInfo(window, info)) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(info.info.x11.display, info.info.x11.window, &root, &parent, &children, &count))
        return true;
    if (children) XFree(children);
    return parent != root;
}

bool x11OnNamedScreen(SDL_Window *window) {
    SDL_SysWMinfo info;
    if (!x11WindowInfo(window, info)) return true;
    if (ScreenCount(info.info.x11.display) == 1) return true; // no need to ask the server
    XWindowAttributes a;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return true;
    return XScreenNumberOfScreen(a.screen) == DefaultScreen(info.info.x11.display);
}

bool x11WaitForInput(SDL_Window *window, int wakeFd, int timeoutMs) {
    SDL_SysWMinfo info;
    if (!x11WindowInfo(window, info)) return false;
    Display *display = info.info.x11.display;
    if (XPending(display) > 0) return true; // read already, or readable now
    pollfd ready[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    while (poll(ready, 2, timeoutMs) < 0 && errno == EINTR) {
    }
    return true;
}

double x11XftScale(void) { return xftScale; }

void x11WindowClosed(void) { openWindow = 0; }
