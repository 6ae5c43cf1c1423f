// The layer's presents on a real X server, read back from it: after each drawing call
// and bgiSync, every pixel of the window shows the canvas's colour there. On screens of
// 24 bits (SDL's window surface), 30 and 8 bits (the layer's own Xlib presenter), at
// scale 1 and 2. bgiSync has the window thread present and waits for it, while that
// thread also presents on its own, woken by the drawing: some calls wait a moment first,
// so that its own present comes before, or runs into, the one that bgiSync asked for.
#include "bgi.h"
#include "bgitest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>
#include <string>
#include <thread>

#include "xprogram.h" // last: it brings in Xlib, whose macros clash with other headers

namespace {

// How many window pixels differ from the canvas, with each canvas colour taken as the
// screen's value that shows it first; a screen value for two colours counts as well.
int pixelsUnlikeTheCanvas(const std::vector<unsigned long> &shown) {
    std::map<int, unsigned long> valueOf;
    std::map<unsigned long, int> colourOf;
    int unlike = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            const int colour = getpixel(x, y);
            const unsigned long value = shown[(size_t)y * 800 + x];
            const auto seen = valueOf.emplace(colour, value).first->second;
            const auto owner = colourOf.emplace(value, colour).first->second;
            unlike += seen != value || owner != colour;
        }
    return unlike;
}

int randomIn(int lo, int hi) { return lo + rand() % (hi - lo + 1); }

// One drawing call of a random kind, place and colour.
void drawSomething(int i) {
    setcolor(randomIn(1, 15));
    setfillstyle(SOLID_FILL, randomIn(0, 15));
    const int x = randomIn(-50, 850), y = randomIn(-50, 650), a = randomIn(0, 120), b = randomIn(0, 90);
    switch (i % 6) {
    case 0: fillellipse(x, y, a, b); break;
    case 1: rectangle(x, y, x + a, y + b); break;
    case 2: line(x, y, x + a - 60, y + b - 45); break;
    case 3: putpixel(x, y, randomIn(1, 15)); break;
    case 4: ellipse(x, y, 0, 360, a, b); break;
    default:
        setviewport(x, y, x + a, y + b, 1);
        clearviewport();
        setviewport(0, 0, 799, 599, 1);
        break;
    }
}

struct Screen {
    int depth, scale;
};

class ScreenDepth : public ::testing::TestWithParam<Screen> {};

TEST_P(ScreenDepth, AfterEachSyncTheWindowShowsTheCanvas) {
    const int scale = GetParam().scale;
    const std::string size = scale == 1 ? "1280x1024x" : "2000x1500x";
    XServer server = startXServer((size + std::to_string(GetParam().depth)).c_str());
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    Display *display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(initwindow(800, 600, "Blotterwhimsey present test", 0, 0, false, true), 0);
    const Window window = (Window)(uintptr_t)bgiCurrentWindowHandle();
    bgiSyncEvents(); // the window's first events (its exposure) handled
    srand(5);
    for (int i = 0; i < 60; i++) {
        drawSomething(i);
        if (i % 3 != 0) std::this_thread::sleep_for(std::chrono::microseconds(rand() % 3000));
        bgiSync();
        const std::vector<unsigned long> shown =
            windowPixels(display, window, 800 * scale, 600 * scale);
        ASSERT_EQ(shown.size(), 800u * 600u * scale * scale) << "no picture";
        std::vector<unsigned long> picture;
        ASSERT_TRUE(pixelsAtScale(shown, 800, 600, scale, picture))
            << "a canvas pixel is not one square of its colour, after drawing call " << i;
        ASSERT_EQ(pixelsUnlikeTheCanvas(picture), 0) << "after drawing call " << i;
    }
    closegraph();
    unsetenv("GDK_SCALE");
    XCloseDisplay(display);
    stopXServer(server);
}

INSTANTIATE_TEST_SUITE_P(Present, ScreenDepth,
                         ::testing::Values(Screen{24, 1}, Screen{30, 1}, Screen{8, 1},
                                           Screen{24, 2}, Screen{30, 2}),
                         [](const auto &info) {
                             return "depth" + std::to_string(info.param.depth) +
                                    (info.param.scale == 1 ? "" : "_scale" + std::to_string(info.param.scale));
                         });

// A part of the window that another window covered while the picture changed shows the
// new picture once it is uncovered: the window system's repaint shows it all.
TEST(PresentOnExposure, AnUncoveredPartShowsThePictureDrawnMeanwhile) {
    XServer server = startXServer();
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("GDK_SCALE");
    Display *display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(initwindow(800, 600, "Blotterwhimsey exposure test", 0, 0, false, true), 0);
    const Window window = (Window)(uintptr_t)bgiCurrentWindowHandle();
    bgiSyncEvents();
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), x + 100, y + 100,
                                             400, 300, 0, 0, WhitePixel(display, 0));
    XSetWindowAttributes above;
    above.override_redirect = True;
    XChangeWindowAttributes(display, cover, CWOverrideRedirect, &above);
    XMapRaised(display, cover);
    XSync(display, False);

    setfillstyle(SOLID_FILL, RED);
    const int whole[] = {0, 0, 799, 0, 799, 599, 0, 599};
    fillpoly(4, whole);
    setcolor(YELLOW);
    setfillstyle(SOLID_FILL, BLUE);
    fillellipse(300, 250, 200, 120);
    bgiSync();
    ASSERT_GT(pixelsUnlikeTheCanvas(windowPixels(display, window, 800, 600)), 0)
        << "the covered part shows the picture already: this test would prove nothing";

    XUnmapWindow(display, cover);
    XSync(display, False);
    int unlike = -1;
    for (int tries = 0; tries < 200 && unlike != 0; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        unlike = pixelsUnlikeTheCanvas(windowPixels(display, window, 800, 600));
    }
    EXPECT_EQ(unlike, 0) << "pixels unlike the canvas 2 s after the cover went";
    closegraph();
    XDestroyWindow(display, cover);
    XCloseDisplay(display);
    stopXServer(server);
}

// Run at the process's end, after the layer's own handler: a white picture asked for,
// then read back. Status 0 when the window still shows the black it had.
void drawWhiteAtExit() {
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, WHITE);
    const int corners[] = {0, 0, 799, 0, 799, 599, 0, 599};
    fillpoly(4, corners);
    // The drawing has woken the window thread if it still presents; once every other
    // thread sleeps, a present it made is done.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!everyThreadAsleep(getpid(), (pid_t)syscall(SYS_gettid))) {
        if (std::chrono::steady_clock::now() > end) _exit(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) _exit(2);
    const Window window = (Window)(uintptr_t)bgiCurrentWindowHandle();
    const std::vector<unsigned long> shown = windowPixels(display, window, 800, 600);
    _exit(shown.size() != 800u * 600u ? 2 : shown[300 * 800 + 400] != 0 ? 3 : 0);
}

// A program that ends without closegraph: once its end has begun the window thread
// presents no more, since the X libraries' own ending frees what it would use.
TEST(PresentAtExit, TheWindowThreadStopsOnceTheProcessEnds) {
    XServer server = startXServer();
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            atexit(drawWhiteAtExit); // before initwindow: it runs after the layer's handler
            if (initwindow(800, 600, "Blotterwhimsey present test", 0, 0, false, true) != 0) _exit(4);
            bgiSyncEvents(); // the black window on the screen
            exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "3: the window thread presented after the end began; 5: a thread ran on for 10 s";
    stopXServer(server);
}

} // namespace
