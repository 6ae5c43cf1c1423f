// End-to-end tests: the real program in a real X window (the test command runs them
// under a private Xvfb), typed into with xdotool and read back from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
using Picture = std::vector<int>; // 800x600 palette indices; -1 for other colours

const unsigned kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

int paletteIndex(unsigned long rgb) {
    for (int i = 0; i < 16; i++)
        if (kPalette[i] == (rgb & 0xFFFFFF)) return i;
    return -1;
}

std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    return out;
}

// One run of the program, with its window and its standard output and error.
class Program {
public:
    Display *display = nullptr;
    Window window = 0;
    pid_t pid = -1;
    int outFd = -1, errFd = -1;

    bool start() {
        // The window goes away when the program ends; reading it then is no test failure.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            execl(BW_PROGRAM, BW_PROGRAM, (char *)nullptr);
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
        return findWindow() && waitForBanner();
    }

    // Caps Lock off, whatever an earlier test left.
    void releaseCapsLock() {
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        XSync(display, False);
    }

    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0) close(outFd);
        if (errFd >= 0) close(errFd);
        if (display) XCloseDisplay(display);
    }

    std::string title() {
        char *name = nullptr;
        std::string t;
        if (XFetchName(display, window, &name) && name) t = name;
        if (name) XFree(name);
        return t;
    }

    Picture capture() {
        XImage *image = XGetImage(display, window, 0, 0, 800, 600, AllPlanes, ZPixmap);
        Picture p(800 * 600, -2);
        if (image == nullptr) return p;
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 800; x++) p[y * 800 + x] = paletteIndex(XGetPixel(image, x, y));
        XDestroyImage(image);
        return p;
    }

    void key(const std::string &keys) {
        const std::string command = "xdotool windowfocus --sync " + std::to_string(window) +
                                    " key --delay 0 " + keys;
        ASSERT_EQ(system(command.c_str()), 0) << command;
    }

    // Presses a key and waits for the picture to settle: changed and then stable for a
    // moment, or unchanged for a second (a command that changes nothing).
    Picture press(const std::string &keys) {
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

    void sendClose() {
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

    // The exit status, or -1 when the program is still running after timeoutMs.
    int waitExit(int timeoutMs) {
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

    bool alive() { return waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string stdoutText() { return readAll(outFd); }
    std::string stderrText() { return readAll(errFd); }

private:
    // The window is mapped before the program writes its banner: wait for the text.
    bool waitForBanner() {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            const Picture p = capture();
            int white = 0;
            for (int i = 0; i < 800 * 30; i++) white += p[i] == 15;
            if (white > 500) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    bool findWindow() {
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
                if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL,
                                       &type, &format, &items, &after, &data) == Success &&
                    data != nullptr && items == 1 && *(unsigned long *)data == (unsigned long)pid)
                    window = children[i];
                if (data) XFree(data);
            }
            if (children) XFree(children);
            if (window != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// The set of non-black pixels of the drawing area, rows 30 to 599.
std::vector<bool> shapeMask(const Picture &p) {
    std::vector<bool> m(800 * 570);
    for (int i = 0; i < 800 * 570; i++) m[i] = p[800 * 30 + i] != 0;
    return m;
}

std::vector<bool> unite(std::vector<bool> a, const std::vector<bool> &b) {
    for (size_t i = 0; i < a.size(); i++) a[i] = a[i] || b[i];
    return a;
}

Picture band(const Picture &p) { return Picture(p.begin(), p.begin() + 800 * 30); }

std::set<int> viewportColours(const Picture &p) {
    return std::set<int>(p.begin() + 800 * 30, p.end());
}

class EndToEnd : public ::testing::Test {
protected:
    Program program;
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (the test command starts Xvfb)";
        ASSERT_TRUE(program.start()) << "the window did not appear";
        program.releaseCapsLock();
    }
    void TearDown() override {
        if (program.display) program.releaseCapsLock();
    }
    void expectSilentExit(int timeoutMs = 5000) {
        EXPECT_EQ(program.waitExit(timeoutMs), 0);
        EXPECT_EQ(program.stdoutText(), "");
        EXPECT_EQ(program.stderrText(), "");
    }
};

TEST_F(EndToEnd, WindowHasItsTitlePlaceSizeAndBanner) {
    EXPECT_EQ(program.title(), "Blotterwhimsey");
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(program.display, program.window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(program.display, program.window, DefaultRootWindow(program.display), 0,
                          0, &x, &y, &child);
    EXPECT_EQ(x, 350);
    EXPECT_EQ(y, 250);

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const Picture p = program.capture();
    int white = 0;
    for (int row = 0; row < 30; row++)
        for (int col = 0; col < 800; col++) {
            const int c = p[row * 800 + col];
            ASSERT_TRUE(c == 0 || c == 15) << "banner is white on black: " << col << "," << row;
            if (c == 15) {
                white++;
                EXPECT_GE(col, 90);
                EXPECT_GE(row, 4);
            }
        }
    EXPECT_GT(white, 500);
    EXPECT_EQ(viewportColours(p), std::set<int>{0});
    program.press("Q");
    expectSilentExit();
}

TEST_F(EndToEnd, EveryCommandInARealWindow) {
    const Picture start = program.capture();
    const Picture b = program.press("b");
    EXPECT_LE(viewportColours(b).size(), 3u) << "one shape: background, fill, border";
    const Picture c = program.press("c");
    const Picture e = program.press("e");
    for (const Picture *p : {&b, &c, &e}) EXPECT_EQ(band(*p), band(start)) << "banner intact";

    EXPECT_EQ(shapeMask(program.press("B")), shapeMask(b));
    EXPECT_EQ(shapeMask(program.press("C")), shapeMask(c));
    EXPECT_EQ(shapeMask(program.press("E")), shapeMask(e));
    const Picture all = program.press("D");
    EXPECT_EQ(shapeMask(all), unite(unite(shapeMask(b), shapeMask(c)), shapeMask(e)));

    EXPECT_EQ(program.press("q"), all) << "q is no command";
    EXPECT_EQ(program.press("0"), all) << "0 is no key";
    EXPECT_EQ(program.press("F10"), all);

    const Picture wiped = program.press("W");
    EXPECT_EQ(viewportColours(wiped), std::set<int>{0});
    EXPECT_EQ(band(wiped), band(start));
    EXPECT_EQ(program.press("D"), wiped) << "nothing left after a wipe";
    program.press("d");
    EXPECT_TRUE(program.alive());
    program.key("Escape");
    expectSilentExit();
}

TEST_F(EndToEnd, CapsLockSwapsTheCaseOfEveryLetter) {
    program.key("Caps_Lock");
    const Picture before = program.capture();
    EXPECT_EQ(program.press("b"), before) << "with Caps Lock, the b key shows the boxes: none";
    const Picture added = program.press("shift+b");
    EXPECT_NE(shapeMask(added), shapeMask(before)) << "Shift+b gives b: a new box";
    program.key("q"); // Q: quit
    expectSilentExit();
}

TEST_F(EndToEnd, ClosingTheWindowEndsWithZero) {
    program.press("e");
    program.sendClose();
    expectSilentExit();
}

} // namespace
