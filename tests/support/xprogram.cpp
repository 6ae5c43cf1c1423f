// Test helpers: the real program in an X window.
#include "xprogram.h"

#include "readall.h"

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

const unsigned kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int paletteIndex(unsigned long rgb) {
    for (int i = 0; i < 16; i++)
        if (kPalette[i] == (rgb & 0xFFFFFF)) return i;
    return -1;
}

} // namespace

std::set<int> viewportColours(const Picture &p) {
    return std::set<int>(p.begin() + 800 * 30, p.end());
}

bool Program::start(const char *path, bool banner) {
    // The window goes away when the program ends; reading it then is no failure.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return false;
    started = Clock::now();
    pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (inChild) inChild();
        if (launcher != nullptr)
            execl(launcher, launcher, path, (char *)nullptr);
        else
            execl(path, path, (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
    return findWindow() && (banner ? waitForBanner() : waitViewable());
}

Program::~Program() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    if (display) XCloseDisplay(display);
}

void Program::releaseCapsLock() {
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
    XSync(display, False);
}

std::string Program::title() {
    char *name = nullptr;
    std::string t;
    if (XFetchName(display, window, &name) && name) t = name;
    if (name) XFree(name);
    return t;
}

Picture Program::capture() {
    XImage *image = XGetImage(display, window, 0, 0, 800, 600, AllPlanes, ZPixmap);
    Picture p(800 * 600, -2);
    if (image == nullptr) return p;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) p[y * 800 + x] = paletteIndex(XGetPixel(image, x, y));
    XDestroyImage(image);
    return p;
}

std::string Program::captureRaw() {
    XImage *image = XGetImage(display, window, 0, 0, 800, 600, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::string bytes(image->data, (size_t)image->bytes_per_line * image->height);
    XDestroyImage(image);
    return bytes;
}

void Program::key(const std::string &keys) {
    const std::string command =
        "xdotool windowfocus --sync " + std::to_string(window) + " key --delay 0 " + keys;
    if (system(command.c_str()) != 0) fprintf(stderr, "xprogram: failed: %s\n", command.c_str());
}

Picture Program::press(const std::string &keys) {
    const Picture before = capture();
    key(keys);
    const auto end = Clock::now() + std::chrono::milliseconds(1000);
    Picture now = capture();
    while (now == before && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = capture();
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        Picture again = capture();
        if (again == now) return now;
        now = again;
    }
}

void Program::sendClose() {
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

int Program::waitExit(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool Program::alive() { return waitpid(pid, nullptr, WNOHANG) == 0; }
std::string Program::stdoutText() { return readAll(outFd); }
std::string Program::stderrText() { return readAll(errFd); }

// The window is on the screen, whatever it shows.
bool Program::waitViewable() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // its first picture
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The window is mapped before the program writes its banner: wait for the text.
bool Program::waitForBanner() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        const Picture p = capture();
        int white = 0;
        for (int i = 0; i < 800 * 30; i++) white += p[i] == 15;
        if (white > 500) {
            bannerSeen = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A window on the screen that is no menu or tooltip: Wine also gives the process's
// hidden helper windows and its popup menus the process's id.
bool Program::isShownTopLevel(Window w) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable &&
           !attributes.override_redirect;
}

bool Program::findWindow() {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && window == 0; i++) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data != nullptr && items == 1 && *(unsigned long *)data == (unsigned long)pid &&
                isShownTopLevel(children[i]))
                window = children[i];
            if (data) XFree(data);
        }
        if (children) XFree(children);
        if (window != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
