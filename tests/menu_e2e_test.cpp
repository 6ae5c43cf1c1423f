// End-to-end tests of the window's own menu in the real program: opened with the Menu
// key or the right mouse button, "Save image as..." through GTK's file
// chooser, and printing at each width on a cups-pdf printer of a private CUPS server,
// the printed page measured; with CUPS unreachable, an error box; with a print server
// that never answers, a window that goes on repainting, taking keys and closing.
#include "core/backend.h" // kBgiPalette

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cupsserver.h"
#include "silentserver.h"
#include "programtest.h" // last: it brings in Xlib, whose macros clash with other headers

#include <X11/Xatom.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFrame = 2, kRow = 23; // the menu's edge and the height of an entry

uint32_t le32(const std::string &b, size_t at) {
    return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

// An 8-bit BMP file read as a Picture; empty when it is not one of 800x600.
Picture readBmp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 54 + 64 + 800 * 600 || b[0] != 'B' || b[1] != 'M') return {};
    if (le32(b, 18) != 800 || le32(b, 22) != 600 || (b[28] | b[29] << 8) != 8) return {};
    const uint32_t offset = le32(b, 10);
    Picture p(800 * 600);
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            const uint8_t index = (uint8_t)b[offset + 800 * (size_t)(599 - y) + x];
            const uint32_t rgb = le32(b, 54 + 4 * (size_t)index) & 0xFFFFFF;
            int colour = -1;
            for (int i = 0; i < 16; i++)
                if (kBgiPalette[i] == rgb) colour = i;
            p[(size_t)y * 800 + x] = colour;
        }
    return p;
}

void xdotool(const std::string &arguments) {
    const std::string command = "timeout 20 xdotool " + arguments;
    EXPECT_EQ(system(command.c_str()), 0) << command;
}

// The title of a window: its _NET_WM_NAME, else its WM_NAME.
std::string windowTitle(Display *display, Window w) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr)
        title.assign((const char *)data, items);
    if (data) XFree(data);
    char *name = nullptr;
    if (title.empty() && XFetchName(display, w, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// A mapped top-level window (a child of the root, as without a window manager) with
// exactly this title, waited for; 0 when none came.
Window waitForWindowNamed(Display *display, const std::string &name, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        Window root, parent, *children = nullptr, found = 0;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && !found; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                windowTitle(display, children[i]) == name)
                found = children[i];
        }
        if (children) XFree(children);
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < end);
    return 0;
}

// Why the GTK file chooser cannot be tested here; null when it can.
const char *whyNoChooser() {
    if (access("/usr/lib/x86_64-linux-gnu/libgtk-3.so.0", F_OK) != 0 &&
        system("ldconfig -p | grep -q libgtk-3.so.0") != 0)
        return "needs GTK 3 (libgtk-3-0)";
#ifdef BW_UNDER_TSAN
    // GTK runs threads of GLib's own, a library built without ThreadSanitizer, whose
    // synchronisation it cannot see: it reports races inside GLib, none of ours.
    return "GTK's own threads are beyond ThreadSanitizer";
#else
    return nullptr;
#endif
}

bool waitUntilGone(Display *display, const std::string &name, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (waitForWindowNamed(display, name, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The text of the PRIMARY selection (what is selected on the display, as a text field
// offers it), asked of its owner; empty when there is none or no answer came in 10 s.
std::string primarySelection(Display *display) {
    const Window asker = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom into = XInternAtom(display, "BW_SELECTION", False);
    XConvertSelection(display, XA_PRIMARY, utf8, into, asker, CurrentTime);
    XFlush(display);
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(10);
    XEvent event;
    bool answered = false;
    while (!answered && Clock::now() < end) {
        if (!XCheckTypedWindowEvent(display, asker, SelectionNotify, &event)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        answered = true;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        if (event.xselection.property != None &&
            XGetWindowProperty(display, asker, into, 0, 4096, True, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success && data != nullptr)
            text.assign((const char *)data, items);
        if (data) XFree(data);
    }
    XDestroyWindow(display, asker);
    return text;
}

// The window that has the keyboard, named for a test's message: its title, or that of
// the first ancestor with one.
std::string focusedWindow(Display *display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None) return "no window";
    if (focus == PointerRoot) return "the window under the pointer";
    for (Window w = focus; w != 0 && w != DefaultRootWindow(display);) {
        const std::string title = windowTitle(display, w);
        if (!title.empty()) return "window " + std::to_string(focus) + " (in \"" + title + "\")";
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        w = parent;
    }
    return "window " + std::to_string(focus) + " (untitled)";
}

// Every file under `folder` (the program's home and working folder) and directly in
// /tmp changed since `since`, for the message of a save that did not arrive where asked.
std::string filesWrittenSince(const fs::path &folder, fs::file_time_type since) {
    std::string found;
    std::error_code e;
    const auto note = [&](const fs::directory_entry &entry) {
        if (entry.is_regular_file(e) && entry.last_write_time(e) >= since)
            found += " " + entry.path().string();
    };
    for (fs::recursive_directory_iterator it(folder, e), end; it != end; it.increment(e)) note(*it);
    for (fs::directory_iterator it("/tmp", e), end; it != end; it.increment(e)) note(*it);
    return found.empty() ? "no file written" : "written:" + found;
}

// How many pixels of the panel's light grey are in the picture: the open menu's.
int menuPixels(const Picture &p) {
    int n = 0;
    for (int c : p) n += c == 7;
    return n;
}

// A menu's colours: its panel's grey and its highlight's blue (a menu of one entry is
// all highlight).
bool isMenuColour(int c) { return c == 7 || c == 1; }

// How many pixels of a menu's colours are in the picture.
int menuColourPixels(const Picture &p) {
    return (int)std::count_if(p.begin(), p.end(), isMenuColour);
}

// The pixels of `p` in a menu's colours where `without` shows something else: the
// random shapes beneath may have those colours too.
int panelPixelsOver(const Picture &p, const Picture &without) {
    int n = 0;
    for (size_t i = 0; i < p.size() && i < without.size(); i++)
        n += p[i] != without[i] && isMenuColour(p[i]);
    return n;
}

// The share of black in a picture.
double blackShare(const Picture &p) {
    return p.empty() ? 0 : (double)std::count(p.begin(), p.end(), 0) / (double)p.size();
}

// Covers the window with a white one of our own and takes it away again, as another
// program's window passing over it does: the window must paint itself again.
void coverAndUncover(Display *display, Window window) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = WhitePixel(display, DefaultScreen(display));
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y, 800, 600, 0,
                                       CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display, cover);
    XSync(display, False);
    XDestroyWindow(display, cover);
    XSync(display, False);
}

class WindowMenu : public ::testing::Test {
protected:
    Program program;
    CupsServer cups;
    bool printing = false;
    std::string home;
    std::string cupsServer; // what the program is given as CUPS_SERVER
    std::vector<std::pair<std::string, std::string>> extraEnvironment; // set for the program

    void SetUp() override {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command starts Xvfb)";
        home = makeOwnedTempFolder("bw-menu"); // what a killed run left is removed
        ASSERT_FALSE(home.empty());
        std::string why;
        printing = startCupsServer(cups, why);
        if (!printing) printf("printing not tested: %s\n", why.c_str());
        cupsServer = printing ? cups.socket : home + "/no-cups.sock";
    }
    void start() {
        program.inChild = [this] {
            setenv("CUPS_SERVER", cupsServer.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            // No desktop session: no D-Bus for GTK's settings or its accessibility bus.
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("XDG_RUNTIME_DIR");
            unsetenv("GSETTINGS_BACKEND");
            unsetenv("NO_AT_BRIDGE");
            for (const auto &[name, value] : extraEnvironment) setenv(name.c_str(), value.c_str(), 1);
            if (chdir(home.c_str()) != 0) _exit(126);
        };
        ASSERT_TRUE(program.start(programPath()))
            << "the window did not appear" << (program.alive() ? "" : "; the program said: ")
            << (program.alive() ? "" : program.stderrText());
        program.releaseCapsLock();
    }
    // Wipes the picture and presses `keys`, commands that each show one new random
    // shape, until no shape has a menu's colour, so that an open menu always adds its
    // grey and blue to the picture wherever it opens; the picture then shown.
    Picture pressForShapesInNoMenuColour(std::initializer_list<const char *> keys) {
        Picture shown;
        for (int tries = 0; tries < 20; tries++) {
            program.pressAndSettle("W");
            for (const char *key : keys) shown = program.pressAndSettle(key);
            if (menuColourPixels(shown) == 0) return shown;
        }
        ADD_FAILURE() << "every try gave a shape of a menu's colour";
        return shown;
    }
    void TearDown() override {
        program.stop();
        stopCupsServer(cups);
        std::error_code e;
        if (!home.empty()) fs::remove_all(home, e);
    }
    std::string window() { return std::to_string(program.window); }
    // Waits until the window shows `expected` (at most timeoutMs).
    bool waitForPicture(const Picture &expected, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            if (program.capture() == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < end);
        return false;
    }
    // Starts the program on a print server that never answers, and a print on it.
    void startPrintOnSilentServer(SilentServer &silent, Picture &before) {
        ASSERT_NE(silent.port(), 0) << "no loopback listener";
        cupsServer = "127.0.0.1:" + std::to_string(silent.port());
        start();
        before = program.pressAndSettle("b");
        program.key("Menu Down Return"); // "Print 2 inches wide..."
        ASSERT_TRUE(silent.waitFor(1, false, 10000)) << "the print never reached the server";
    }
    // Waits until a menu is on the picture (at most 10 s): a panel's grey and a
    // highlight's blue that the picture without it lacks.
    // The printer menu waits for the print thread's answer from CUPS, which a loaded
    // server may give only near the print's own deadline: `seconds` of 20 for it.
    bool waitForMenu(const Picture &without, int seconds = 10) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            if (panelPixelsOver(program.capture(), without) > 2000) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    Picture waitForNotice(const Picture &without, bool up = true) {
        return ::waitForNotice(program, without, up);
    }
    // The picture saved as `file`, waited for (at most 10 s).
    Picture waitForSaved(const fs::path &file) {
        const auto end = Clock::now() + std::chrono::seconds(10);
        Picture saved;
        while ((saved = readBmp(file)).empty() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return saved;
    }
    // A click at a point of the window.
    void click(int x, int y, int button = 1) {
        xdotool("mousemove --window " + window() + " " + std::to_string(x) + " " +
                std::to_string(y) + " click " + std::to_string(button));
    }
    // Prints through the menu with the keyboard (entry `entry` below "Save image as...")
    // or the mouse, on the first printer offered, and returns the printed file.
    std::string printWith(int entry, bool mouse) {
        const Picture without = program.settled();
        if (mouse) {
            click(200, 150, 3);
            const int y = 150 + kFrame + entry * kRow + kRow / 2;
            EXPECT_TRUE(waitForMenu(without));
            click(230, y);
            // The printer menu, where the first one was, once CUPS has named the printers.
            program.settled();
            EXPECT_TRUE(waitForMenu(without, 20)) << "no printer menu";
            click(230, 150 + kFrame + kRow / 2);
        } else {
            program.key("Menu");
            EXPECT_TRUE(waitForMenu(without));
            std::string keys;
            for (int i = 0; i < entry; i++) keys += " Down";
            program.key(keys.substr(1) + " Return");
            program.settled();
            EXPECT_TRUE(waitForMenu(without, 20)) << "no printer menu";
            program.key("Return"); // the default printer, highlighted first
        }
        return waitForPrintedFile(cups, 20000);
    }
};

TEST_F(WindowMenu, OpensFromTheKeyboardAndTakesEveryKeyUntilClosed) {
    start();
    const Picture before = pressForShapesInNoMenuColour({"b"});
    for (int round = 0; round < 2; round++) {
        const Picture open = program.press("Menu");
        EXPECT_GT(menuPixels(open), menuPixels(before) + 2000) << "the Menu key opened no menu";
        // Keys while it is open are the menu's: neither a command nor the end.
        const Picture still = program.pressAndSettle("b c W Down Up");
        EXPECT_GT(menuPixels(still), menuPixels(before) + 2000);
        const Picture closed = program.press("Escape");
        EXPECT_TRUE(program.alive()) << "Escape closed the menu only";
        EXPECT_EQ(closed, before) << "the picture as it was, untouched by the keys";
    }
    // Shift+F10 opens it too, and closes it again.
    EXPECT_GT(menuPixels(program.press("shift+F10")), menuPixels(before) + 2000)
        << "Shift+F10 opened no menu";
    EXPECT_EQ(program.press("shift+F10"), before);
    // A Shift left held through other keys, as in a flood of typed keys, makes no
    // Shift+F10 of a plain F10: the B is typed, no menu opens.
    xdotool("windowfocus --sync " + window() + " keydown Shift_L");
    const Picture boxes = program.pressAndSettle("b");
    const Picture afterF10 = program.pressAndSettle("F10");
    xdotool("windowfocus --sync " + window() + " keyup Shift_L");
    EXPECT_EQ(afterF10, boxes) << "a held Shift opened the menu";
    const Picture after = program.pressAndSettle("c");
    EXPECT_NE(after, before) << "commands work again once the menu is closed";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

TEST_F(WindowMenu, RightButtonOpensItAndAClickBesideItClosesIt) {
    start();
    const Picture before = pressForShapesInNoMenuColour({"e"});
    click(500, 400, 3);
    const Picture open = program.settled();
    EXPECT_GT(menuPixels(open), menuPixels(before) + 2000);
    click(100, 100);
    EXPECT_EQ(program.settled(), before);
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

TEST_F(WindowMenu, SaveImageAsWritesThePictureThroughTheFileChooser) {
    if (const char *why = whyNoChooser()) GTEST_SKIP() << why;
    start();
    program.pressAndSettle("b");
    const Picture shown = program.pressAndSettle("c");
    const fs::path file = fs::path(home) / "chosen" / "picture.bmp";
    fs::create_directories(file.parent_path());

    const auto asked = fs::file_time_type::clock::now();
    program.key("Menu Return"); // the first entry
    const Window dialog = waitForWindowNamed(program.display, "Save image as", 20000);
    ASSERT_NE(dialog, 0u) << "the file chooser did not open";
    // GTK runs in the program: once it is idle the chooser has taken its first events
    // and its name field has the chooser's focus.
    EXPECT_TRUE(program.waitIdle()) << "the program was still busy with the chooser";
    // Without a window manager nothing moves the keyboard to a new window; xdotool gives
    // it the focus, as a window manager would when the user clicks it.
    xdotool("windowfocus --sync " + std::to_string(dialog));
    xdotool("key --delay 30 ctrl+a");
    xdotool("type --delay 20 '" + file.string() + "'");
    // Selected whole, the name field offers its text as the PRIMARY selection.
    xdotool("key --delay 30 ctrl+a");
    std::string typed;
    for (const auto end = Clock::now() + std::chrono::seconds(10);
         typed != file.string() && Clock::now() < end;) {
        program.waitIdle();
        typed = primarySelection(program.display);
    }
    ASSERT_EQ(typed, file.string())
        << "the name field does not hold the path; the keys went to "
        << focusedWindow(program.display) << "; " << filesWrittenSince(home, asked);
    xdotool("key --delay 30 Return");
    EXPECT_TRUE(waitUntilGone(program.display, "Save image as", 10000));
    EXPECT_EQ(waitForSaved(file), shown) << "the file holds the picture on the screen; "
                                         << filesWrittenSince(home, asked);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "the picture alone, nothing left beside it";
    const Picture notice = waitForNotice(shown);
    ASSERT_FALSE(notice.empty()) << "no notice said where the picture went";
    keepShot(notice, "notice-save-as-linux.png");
    EXPECT_EQ(waitForNotice(shown, false), shown) << "the menu and the notice are gone";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    EXPECT_EQ(program.stderrText(), "") << "GTK's warnings without a desktop session";
}

TEST_F(WindowMenu, PrintsThePictureAtEachWidth) {
    if (!printing) GTEST_SKIP() << "no private CUPS server (see the output)";
    start();
    pressForShapesInNoMenuColour({"b", "e"});
    const struct {
        int entry;
        double inches;
        bool mouse;
    } cases[] = {{1, 2.0, false}, {2, 4.5, true}, {3, 7.0, false}};
    for (const auto &c : cases) {
        const Picture before = program.settled();
        const double black = blackShare(before);
        const std::string pdf = printWith(c.entry, c.mouse);
        ASSERT_FALSE(pdf.empty()) << c.inches << " inches: nothing printed";
        double width = 0, height = 0, dark = 0, offsetX = 1, offsetY = 1;
        std::string why;
        ASSERT_TRUE(measurePrintedPicture(pdf, 200, width, height, dark, why, &offsetX, &offsetY)) << why;
        // Centred on the sheet, whose printable area cups-pdf makes the same on each side.
        EXPECT_NEAR(offsetX, 0, 0.02) << c.inches << " inches";
        EXPECT_NEAR(offsetY, 0, 0.02) << c.inches << " inches";
        EXPECT_NEAR(width, c.inches, c.inches * 0.01) << (c.mouse ? "mouse" : "keys");
        EXPECT_NEAR(height, c.inches * 0.75, c.inches * 0.75 * 0.01);
        // Black prints dark, and so do the darker colours: at least the picture's black.
        EXPECT_GE(dark, black - 0.01) << "the picture's black background, not a blank page";
        EXPECT_GT(black, 0.1) << "the shapes left some background";
        printf("printed %.1f inches wide: %.3f x %.3f in, centre off by %.3f, %.3f in\n", c.inches,
               width, height, offsetX, offsetY);
        fs::remove(pdf);
        const Picture notice = waitForNotice(before);
        EXPECT_FALSE(notice.empty()) << c.inches << " inches: no notice named the printer";
        if (c.entry == 2) keepShot(notice, "notice-print-linux.png");
        EXPECT_EQ(waitForNotice(before, false), before) << "the notice goes by itself";
    }
    EXPECT_TRUE(program.alive());
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

// F12 saves the picture and says where in a notice over it, which the file never holds;
// the next key takes the notice down, and else it goes by itself.
TEST_F(WindowMenu, F12SaysWhereThePictureWentInANoticeThatIsNeverInIt) {
    start();
    const Picture shown = program.pressAndSettle("b");
    program.key("F12");
    const Picture notice = waitForNotice(shown);
    ASSERT_FALSE(notice.empty()) << "no notice after F12";
    keepShot(notice, "notice-f12-linux.png");
    EXPECT_EQ(waitForSaved(fs::path(home) / "blotterwhimsey-1.bmp"), shown) << "the file has no notice";
    const Picture next = program.pressAndSettle("c");
    program.key("F12");
    // Held against the saved picture, not the one before: the new circle may be of the
    // notice's grey where the notice stood.
    const Picture saved = waitForSaved(fs::path(home) / "blotterwhimsey-2.bmp");
    EXPECT_EQ(noticePixels(next, saved), 0) << "a key for the program ends the notice";
    EXPECT_EQ(saved, next) << "the screen after the key showed the picture alone";
    EXPECT_FALSE(waitForNotice(next).empty());
    EXPECT_EQ(waitForNotice(next, false), next) << "the notice goes by itself";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    EXPECT_EQ(program.stderrText(), "");
}

TEST_F(WindowMenu, PrintingWithoutCupsShowsAnErrorBoxAndGoesOn) {
    cupsServer = home + "/no-cups.sock"; // nothing listens there
    start();
    const Picture before = program.pressAndSettle("b");
    program.key("Menu Down Return");
    const Window box = waitForWindowNamed(program.display, "Error", 20000);
    ASSERT_NE(box, 0u) << "no error box";
    // All of it on the screen, so that its whole text shows.
    XWindowAttributes a, screen;
    ASSERT_TRUE(XGetWindowAttributes(program.display, box, &a));
    ASSERT_TRUE(XGetWindowAttributes(program.display, DefaultRootWindow(program.display), &screen));
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(program.display, box, DefaultRootWindow(program.display), 0, 0, &x, &y, &child);
    EXPECT_TRUE(x >= 0 && y >= 0 && x + a.width <= screen.width && y + a.height <= screen.height)
        << "the box at " << x << "," << y << ", " << a.width << "x" << a.height << " on a screen of "
        << screen.width << "x" << screen.height;
    // The box is the program's own (SDL's): idle, it has taken its first events.
    EXPECT_TRUE(program.waitIdle()) << "the program was still busy with the box";
    xdotool("windowfocus --sync " + std::to_string(box) + " key Return"); // its OK button
    EXPECT_TRUE(waitUntilGone(program.display, "Error", 10000)) << "the box stays";
    EXPECT_TRUE(program.alive());
    EXPECT_EQ(program.settled(), before);
    EXPECT_NE(program.pressAndSettle("c"), before) << "commands work after the box";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    EXPECT_EQ(program.stderrText(), "") << "the reason was in the box, not on standard error";
}

// Waits, at most timeoutMs, until the program has ended (its status not yet taken).
bool waitUntilEnded(Program &program, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (program.alive() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !program.alive();
}

// An error box goes with the program, whatever signal ends it: the box's process (SDL's,
// forked) is not left on the screen, reparented, waiting for its OK.
class ErrorBoxLifetime : public WindowMenu, public ::testing::WithParamInterface<int> {};

TEST_P(ErrorBoxLifetime, TheBoxEndsWithTheProgram) {
    const int signal = GetParam();
    cupsServer = home + "/no-cups.sock"; // nothing listens there: printing shows a box
    start();
    program.pressAndSettle("b");
    program.key("Menu Down Return");
    ASSERT_NE(waitForWindowNamed(program.display, "Error", 20000), 0u) << "no error box";
    ASSERT_EQ(kill(program.pid, signal), 0);
    ASSERT_TRUE(waitUntilEnded(program, 10000)) << "the program did not end";
    // Checked before waitExit, which ends whatever is left in the program's group.
    EXPECT_TRUE(waitUntilGone(program.display, "Error", 5000)) << "the box outlived the program";
    EXPECT_EQ(program.waitExit(5000), 128 + signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, ErrorBoxLifetime, ::testing::Values(SIGHUP, SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// Escape typed at once after the command that shows a box ends the program before the
// box is up, while it comes up, or reaches the box: in every order no box is left once
// the program has ended.
TEST_F(WindowMenu, EscapeRacingAnErrorBoxLeavesNoBox) {
    cupsServer = home + "/no-cups.sock";
    start();
    program.pressAndSettle("b");
    for (int round = 0; round < 5; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) { // a new run of the program in the same Program
            close(program.outFd);
            close(program.errFd);
            start();
        }
        program.tryKey("Menu Down Return Escape");
        if (!waitUntilEnded(program, 2000)) {
            // A box came first and holds the window, Escape waiting behind it, or Escape
            // answered the box: the box is answered as a user would, then the program
            // ends by the waiting Escape or by another.
            const Window box = waitForWindowNamed(program.display, "Error", 5000);
            if (box != 0) {
                xdotool("windowfocus --sync " + std::to_string(box) + " key Return");
                EXPECT_TRUE(waitUntilGone(program.display, "Error", 10000)) << "the box stays";
            }
            if (!waitUntilEnded(program, 2000)) program.tryKey("Escape");
        }
        ASSERT_TRUE(waitUntilEnded(program, 10000)) << "the program did not end";
        EXPECT_TRUE(waitUntilGone(program.display, "Error", 5000)) << "a box outlived the program";
        EXPECT_EQ(program.waitExit(5000), 0);
    }
}

TEST_F(WindowMenu, WhileThePrintServerNeverAnswersTheWindowRepaintsTakesKeysAndGivesUp) {
    SilentServer silent;
    Picture before;
    startPrintOnSilentServer(silent, before);
    if (HasFatalFailure()) return;
    const auto asked = Clock::now();
    // The server holds the print; the window goes on as if nothing waited.
    coverAndUncover(program.display, program.window);
    EXPECT_TRUE(waitForPicture(before, 2000)) << "the window did not paint itself again";
    const Picture wiped = program.pressAndSettle("W");
    EXPECT_NE(wiped, before) << "W wiped nothing while the print waited";
    const Picture circle = program.pressAndSettle("c");
    EXPECT_NE(circle, wiped) << "c drew nothing while the print waited";
    EXPECT_EQ(waitForWindowNamed(program.display, "Error", 0), 0u) << "a box before the deadline";
    // Given up within 10 s of the choice: one box, the connection let go.
    const int left = 10000 - (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                                 Clock::now() - asked).count();
    const Window box = waitForWindowNamed(program.display, "Error", std::max(left, 0));
    ASSERT_NE(box, 0u) << "no box within 10 s of the print";
    EXPECT_TRUE(silent.waitFor(silent.accepted(), true, 2000)) << "a connection is still held";
    xdotool("windowfocus --sync " + std::to_string(box) + " key Return");
    EXPECT_TRUE(waitUntilGone(program.display, "Error", 10000)) << "the box stays";
    EXPECT_NE(program.pressAndSettle("e"), circle) << "commands work after the box";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    EXPECT_EQ(program.stderrText(), "");
}

TEST_F(WindowMenu, ClosingTheWindowWhileAPrintWaitsEndsTheProgramAtOnce) {
    SilentServer silent;
    Picture before;
    startPrintOnSilentServer(silent, before);
    if (HasFatalFailure()) return;
    program.sendClose();
    EXPECT_EQ(program.waitExit(3000), 0) << "the window's close waited for the print";
}

TEST_F(WindowMenu, APrintThatWaitsCanBeCancelledFromTheMenu) {
    SilentServer silent;
    Picture before;
    startPrintOnSilentServer(silent, before);
    if (HasFatalFailure()) return;
    program.key("Menu End Return"); // "Cancel printing", the last entry while one waits
    EXPECT_TRUE(silent.waitFor(silent.accepted(), true, 3000)) << "the print goes on";
    EXPECT_EQ(waitForWindowNamed(program.display, "Error", 3000), 0u)
        << "a cancelled print says nothing";
    EXPECT_EQ(program.settled(), before);
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
    EXPECT_EQ(program.stderrText(), "");
}

// How many jobs the private server has completed on `queue`.
int jobsDoneOn(const CupsServer &cups, const std::string &queue) {
    const std::string list = cups.folder + "/completed.txt";
    if (runCommand("lpstat -h " + cups.socket + " -W completed -o > " + list) != 0) return -1;
    std::ifstream in(list);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(queue + "-", 0) == 0;
    return n;
}

bool waitForJobsOn(const CupsServer &cups, const std::string &queue, int count, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (jobsDoneOn(cups, queue) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < end);
    return false;
}

// The new pixels of the highlight's blue: the rows where they lie, top and bottom.
int highlightPixels(const Picture &p, const Picture &without, int &top, int &bottom) {
    int n = 0;
    top = 600, bottom = -1;
    for (size_t i = 0; i < p.size() && i < without.size(); i++)
        if (p[i] == 1 && without[i] != 1) {
            n++;
            top = std::min(top, (int)(i / 800)), bottom = std::max(bottom, (int)(i / 800));
        }
    return n;
}

TEST_F(WindowMenu, EveryOneOf42PrintersCanBeReachedByKeyAndByMouse) {
    if (!printing) GTEST_SKIP() << "no private CUPS server (see the output)";
    // 41 more queues beside the default "pdf", all of them cups-pdf printers.
    const std::string config = fs::path(cups.printerConfig).filename();
    const std::string tag = config.substr(9, config.size() - 9 - 5); // cups-pdf-TAG.conf
    std::string add = "true";
    for (int i = 1; i <= 41; i++) {
        char name[8];
        snprintf(name, sizeof name, "q%02d", i);
        add += std::string(" && /usr/sbin/lpadmin -h ") + cups.socket + " -p " + name +
               " -E -v cups-pdf:/" + tag + " -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    }
    ASSERT_EQ(runCommand("(" + add + ") 2>/dev/null", 120), 0) << "lpadmin could not add the queues";
    start();
    const Picture without = program.pressAndSettle("b");
    const auto waitForLongMenu = [&] {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            if (panelPixelsOver(program.capture(), without) > 60000) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    // By key: End reaches the last printer, q41, and shows it highlighted.
    program.key("Menu Down Return");
    ASSERT_TRUE(waitForLongMenu()) << "no menu of 42 printers";
    program.key("End");
    int top = 0, bottom = 0;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (highlightPixels(program.capture(), without, top, bottom) < 2000 || top < 400) {
        ASSERT_LT(Clock::now(), end) << "End highlighted nothing that shows near the bottom";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_LT(bottom, 600);
    program.key("Return");
    EXPECT_TRUE(waitForJobsOn(cups, "q41", 1, 20000)) << "End then Return printed elsewhere";
    // By mouse: the wheel down to the end of the list, then a click on the last row.
    program.key("Menu Down Return");
    ASSERT_TRUE(waitForLongMenu()) << "no menu of 42 printers";
    xdotool("mousemove --window " + window() + " 100 300 click --repeat 20 --delay 10 5");
    // The menu opened from the keyboard at the window's corner: its frame, an arrow strip,
    // then 24 rows; the last of them holds the last printer once scrolled to the end.
    constexpr int kArrow = 12, kShown = (600 - 2 * kFrame - 2 * kArrow) / kRow;
    click(100, kFrame + kArrow + (kShown - 1) * kRow + kRow / 2);
    EXPECT_TRUE(waitForJobsOn(cups, "q41", 2, 20000)) << "the wheel and a click printed elsewhere";
    EXPECT_TRUE(program.alive());
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

// Whether `w` is `top` or lies inside it.
bool within(Display *display, Window w, Window top) {
    for (int depth = 0; w != 0 && depth < 32; depth++) {
        if (w == top) return true;
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        w = parent;
    }
    return false;
}

bool waitForFocusIn(Display *display, Window top, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        if (within(display, focus, top)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < end);
    return false;
}

// Whether `above` is stacked over `below`, both children of the root.
bool stackedOver(Display *display, Window above, Window below) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    int a = -1, b = -1;
    for (unsigned i = 0; i < count; i++) {
        if (children[i] == above) a = (int)i;
        if (children[i] == below) b = (int)i;
    }
    if (children) XFree(children);
    return a > b && b >= 0;
}

bool hasState(Display *display, Window w, const char *state) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False,
                           XA_ATOM, &type, &format, &items, &after, &data) == Success && data) {
        const Atom wanted = XInternAtom(display, state, False);
        for (unsigned long i = 0; i < items; i++) found = found || ((Atom *)data)[i] == wanted;
    }
    if (data) XFree(data);
    return found;
}

struct ChooserCase {
    const char *name;
    const char *gdkScale;  // GDK_SCALE for the program, or null
    const char *resources; // the X resources while it runs, or null
};

class SaveDialogPlacement : public WindowMenu, public ::testing::WithParamInterface<ChooserCase> {};

// The chooser belongs to the program's window at every scale: transient for it, centred
// on it where the screen has room, inside the screen, not kept above other programs,
// with the keyboard without a window manager; asked for again, it comes forward and no
// box says it is open.
TEST_P(SaveDialogPlacement, TheChooserBelongsToTheWindowAndComesForwardWhenAskedAgain) {
    if (const char *why = whyNoChooser()) GTEST_SKIP() << why;
    const ChooserCase c = GetParam();
    if (c.gdkScale) extraEnvironment.push_back({"GDK_SCALE", c.gdkScale});
    Display *x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    if (c.resources)
        XChangeProperty(x, DefaultRootWindow(x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        (const unsigned char *)c.resources, (int)strlen(c.resources));
    XSync(x, False);
    start();
    program.pressAndSettle("b");
    program.key("Menu Return"); // "Save image as..."
    const Window dialog = waitForWindowNamed(program.display, "Save image as", 20000);
    if (c.resources) XDeleteProperty(x, DefaultRootWindow(x), XA_RESOURCE_MANAGER);
    XCloseDisplay(x);
    ASSERT_NE(dialog, 0u) << "the file chooser did not open";
    Window parent = 0;
    EXPECT_TRUE(XGetTransientForHint(program.display, dialog, &parent));
    EXPECT_EQ(parent, program.window) << "not transient for the program's window";
    EXPECT_FALSE(hasState(program.display, dialog, "_NET_WM_STATE_ABOVE")) << "kept above all";
    EXPECT_TRUE(waitForFocusIn(program.display, dialog, 5000)) << "no keyboard for the chooser";
    XWindowAttributes d{}, w{};
    XGetWindowAttributes(program.display, dialog, &d);
    XGetWindowAttributes(program.display, program.window, &w);
    int wx = 0, wy = 0;
    Window child;
    XTranslateCoordinates(program.display, program.window, DefaultRootWindow(program.display), 0, 0,
                          &wx, &wy, &child);
    const int screenWidth = DisplayWidth(program.display, DefaultScreen(program.display));
    const int screenHeight = DisplayHeight(program.display, DefaultScreen(program.display));
    EXPECT_GE(d.x, 0);
    EXPECT_GE(d.y, 0);
    EXPECT_LE(d.x + d.width, screenWidth) << "wider than the screen";
    EXPECT_LE(d.y + d.height, screenHeight) << "taller than the screen";
    // Over the window's centre, as far as the screen lets it be centred there.
    const int cx = wx + w.width / 2, cy = wy + w.height / 2;
    EXPECT_TRUE(cx >= d.x && cx < d.x + d.width && cy >= d.y && cy < d.y + d.height)
        << "dialog at " << d.x << "," << d.y << " " << d.width << "x" << d.height;
    if (const char *shots = getenv("BW_SHOTS"))
        runCommand(std::string("import -window root ") + shots + "/chooser-" + c.name + ".png");
    // The window back on top with the keyboard, then "Save image as..." again.
    XRaiseWindow(program.display, program.window);
    XSetInputFocus(program.display, program.window, RevertToParent, CurrentTime);
    XSync(program.display, False);
    ASSERT_TRUE(waitForFocusIn(program.display, program.window, 5000));
    program.key("Menu Return");
    EXPECT_TRUE(waitForFocusIn(program.display, dialog, 5000)) << "the chooser did not come forward";
    EXPECT_TRUE(stackedOver(program.display, dialog, program.window)) << "the chooser stays under";
    EXPECT_EQ(waitForWindowNamed(program.display, "Error", 1000), 0u) << "a box instead";
    if (const char *shots = getenv("BW_SHOTS"))
        runCommand(std::string("import -window root ") + shots + "/chooser-forward-" + c.name + ".png");
    xdotool("key --delay 30 Escape"); // the chooser's Cancel
    EXPECT_TRUE(waitUntilGone(program.display, "Save image as", 10000));
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, SaveDialogPlacement,
                         ::testing::Values(ChooserCase{"plain", nullptr, nullptr},
                                           ChooserCase{"xftdpi192", nullptr, "Xft.dpi:\t192\n"},
                                           ChooserCase{"gdkscale2", "2", nullptr}),
                         [](const ::testing::TestParamInfo<ChooserCase> &info) {
                             return std::string(info.param.name);
                         });

// The window's pixels outside the rectangle of window `over` (in root coordinates) equal
// `expected`'s: what another window does not cover shows the picture.
bool sameOutside(Display *display, Window window, Window over, const Picture &shown,
                 const Picture &expected) {
    int wx = 0, wy = 0, ox = 0, oy = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &wx, &wy, &child);
    XTranslateCoordinates(display, over, DefaultRootWindow(display), 0, 0, &ox, &oy, &child);
    XWindowAttributes a{};
    XGetWindowAttributes(display, over, &a);
    if (shown.size() != 800 * 600 || expected.size() != 800 * 600) return false;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            const bool covered = wx + x >= ox && wx + x < ox + a.width && wy + y >= oy &&
                                 wy + y < oy + a.height;
            if (!covered && shown[(size_t)y * 800 + x] != expected[(size_t)y * 800 + x]) return false;
        }
    return true;
}

// A save that fails after the chooser: its box comes over the picture repainted, with
// nothing of the closed chooser left on it.
TEST_F(WindowMenu, TheBoxAfterTheChooserComesOverTheRepaintedPicture) {
    if (const char *why = whyNoChooser()) GTEST_SKIP() << why;
    start();
    program.pressAndSettle("b");
    const Picture shown = program.pressAndSettle("c");
    program.key("Menu Return");
    const Window dialog = waitForWindowNamed(program.display, "Save image as", 20000);
    ASSERT_NE(dialog, 0u) << "the file chooser did not open";
    ASSERT_TRUE(waitForFocusIn(program.display, dialog, 5000));
    xdotool("key --delay 30 ctrl+a");
    xdotool("type --delay 20 /proc/x.bmp");
    xdotool("key --delay 30 Return");
    const Window box = waitForWindowNamed(program.display, "Error", 20000);
    ASSERT_NE(box, 0u) << "no box for the failed save";
    const auto end = Clock::now() + std::chrono::seconds(5);
    bool clean = false;
    while (!(clean = sameOutside(program.display, program.window, box, program.capture(), shown)) &&
           Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(clean) << "the chooser's remains are on the picture beside the box";
    if (const char *shots = getenv("BW_SHOTS"))
        runCommand(std::string("import -window root ") + shots + "/box-after-chooser.png");
    xdotool("windowfocus --sync " + std::to_string(box) + " key Return");
    EXPECT_TRUE(waitUntilGone(program.display, "Error", 10000)) << "the box stays";
    program.key("Escape");
    EXPECT_EQ(program.waitExit(5000), 0);
}

} // namespace
