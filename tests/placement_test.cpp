// Where the real program's window goes on a screen of its own: its corner at (350, 250)
// under a window manager (the frame's corner) as without one (the window's), and its
// size on a high-density screen: the picture at a whole-number scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "programtest.h" // last: it brings in Xlib, whose macros clash with other headers

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

// A private X server, and a window manager on it, for one test; both ended with it.
struct PrivateScreen {
    explicit PrivateScreen(const char *size = "1280x1024x24") : server(startXServer(size)) {}
    XServer server;
    WindowManager manager;
    ~PrivateScreen() {
        stopWindowManager(manager);
        stopXServer(server);
    }
};

// The window that holds `w` directly below the root: its frame, or `w` itself.
Window outermost(Display *display, Window w) {
    for (;;) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) return w;
        if (children) XFree(children);
        if (parent == root) return w;
        w = parent;
    }
}

struct Corner {
    int x, y;
};

Corner rootPosition(Display *display, Window w) {
    Corner c{-1, -1};
    Window child;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &c.x, &c.y, &child);
    return c;
}

TEST(Placement, UnderAWindowManagerTheFramesCornerIsAt350x250) {
    PrivateScreen screen;
    ASSERT_FALSE(screen.server.display.empty()) << "Xvfb did not start";
    screen.manager = startWindowManager(screen.server.display);
    ASSERT_GT(screen.manager.pid, 0) << "openbox did not start (scripts/deps.sh test installs it)";
    Program program;
    ASSERT_TRUE(program.start(programPath(), true, screen.server.display.c_str()));
    const Window frame = outermost(program.display, program.window);
    ASSERT_NE(frame, program.window) << "the window manager put the window in a frame";
    const Corner frameCorner = rootPosition(program.display, frame);
    EXPECT_EQ(frameCorner.x, 350);
    EXPECT_EQ(frameCorner.y, 250);
    const Corner client = rootPosition(program.display, program.window);
    EXPECT_GT(client.y, 250) << "the title bar is above the picture";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(program.display, program.window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    program.sendClose();
    EXPECT_EQ(program.waitExit(5000), 0);
}

TEST(Placement, WithoutAWindowManagerTheWindowsCornerIsAt350x250) {
    PrivateScreen screen;
    ASSERT_FALSE(screen.server.display.empty()) << "Xvfb did not start";
    Program program;
    ASSERT_TRUE(program.start(programPath(), true, screen.server.display.c_str()));
    EXPECT_EQ(outermost(program.display, program.window), program.window);
    const Corner corner = rootPosition(program.display, program.window);
    EXPECT_EQ(corner.x, 350);
    EXPECT_EQ(corner.y, 250);
    program.sendClose();
    EXPECT_EQ(program.waitExit(5000), 0);
}

// Sets the display's X resources as xrdb does; the server, started with -noreset, keeps
// them after we disconnect.
bool setResources(const std::string &display, const char *resources) {
    Display *x = XOpenDisplay(display.c_str());
    if (x == nullptr) return false;
    XChangeProperty(x, DefaultRootWindow(x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    (const unsigned char *)resources, (int)strlen(resources));
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

struct ScreenRun {
    int width = 0, height = 0;
    Corner corner{-1, -1};
    std::vector<unsigned long> pixels;
};

// Runs the program on a screen of `size` with the X resources and GDK_SCALE given (null:
// none), and reads back its window.
ScreenRun runOnScreen(const char *size, const char *resources, const char *gdkScale) {
    ScreenRun run;
    PrivateScreen screen(size);
    if (screen.server.display.empty()) {
        ADD_FAILURE() << "Xvfb did not start";
        return run;
    }
    if (resources != nullptr && !setResources(screen.server.display, resources)) {
        ADD_FAILURE() << "cannot set the X resources";
        return run;
    }
    Program program;
    program.inChild = [gdkScale] {
        if (gdkScale)
            setenv("GDK_SCALE", gdkScale, 1);
        else
            unsetenv("GDK_SCALE");
    };
    if (!program.start(programPath(), true, screen.server.display.c_str())) {
        ADD_FAILURE() << "no window with a banner";
        return run;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(program.display, program.window, &attributes)) return run;
    run.width = attributes.width;
    run.height = attributes.height;
    run.corner = rootPosition(program.display, program.window);
    run.pixels = program.settledPixels(run.width, run.height);
    program.sendClose();
    EXPECT_EQ(program.waitExit(5000), 0);
    return run;
}

// The 800x600 picture of a window read back at `scale`: false when some scale x scale
// square of it is not of one colour.
bool pictureAtScale(const ScreenRun &run, int scale, std::vector<unsigned long> &picture) {
    return run.width == 800 * scale && run.height == 600 * scale &&
           pixelsAtScale(run.pixels, 800, 600, scale, picture);
}

TEST(Placement, OnAHighDensityScreenEveryPixelIsAWholeSquare) {
    const ScreenRun reference = runOnScreen("2560x1600x24", nullptr, nullptr);
    ASSERT_EQ(reference.width, 800) << "no desktop scale: the picture as it is";
    ASSERT_EQ(reference.height, 600);
    std::vector<unsigned long> expected;
    ASSERT_TRUE(pictureAtScale(reference, 1, expected));
    const struct {
        const char *name, *screen, *resources, *gdkScale;
        int scale;
    } cases[] = {
        {"Xft.dpi 192", "2560x1600x24", "Xft.dpi:\t192\n", nullptr, 2},
        {"Xft.dpi 192 among other resources", "2560x1600x24",
         "Xcursor.size:\t48\nXft.antialias:\t1\nXft.dpi:\t192\n", nullptr, 2},
        {"Xft.dpi 192 where 1600x1200 does not fit", "1280x1024x24", "Xft.dpi:\t192\n", nullptr, 1},
        {"Xft.dpi 192 on 1920x1200: at (350, 250) 1600x1200 would run off", "1920x1200x24",
         "Xft.dpi:\t192\n", nullptr, 1},
        {"Xft.dpi 192 on 2560x1440: at (350, 250) 1600x1200 would run off", "2560x1440x24",
         "Xft.dpi:\t192\n", nullptr, 1},
        {"Xft.dpi 144: 1.5 is no whole scale", "2560x1600x24", "Xft.dpi:\t144\n", nullptr, 1},
        {"Xft.dpi 288 where only twice fits", "2560x1600x24", "Xft.dpi:\t288\n", nullptr, 2},
        {"Xft.dpi 288 on a screen for three times", "3200x2400x24", "Xft.dpi:\t288\n", nullptr, 3},
        {"GDK_SCALE 2", "2560x1600x24", nullptr, "2", 2},
        {"GDK_SCALE over Xft.dpi", "2560x1600x24", "Xft.dpi:\t192\n", "1", 1},
        {"GDK_SCALE that is no number: Xft.dpi", "2560x1600x24", "Xft.dpi:\t192\n", "two", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenRun run = runOnScreen(c.screen, c.resources, c.gdkScale);
        EXPECT_EQ(run.width, 800 * c.scale);
        EXPECT_EQ(run.height, 600 * c.scale);
        EXPECT_EQ(run.corner.x, 350) << "the position stays in the screen's own pixels";
        EXPECT_EQ(run.corner.y, 250);
        if (run.width != 800 * c.scale || run.height != 600 * c.scale) continue;
        std::vector<unsigned long> picture;
        EXPECT_TRUE(pictureAtScale(run, c.scale, picture)) << "a square of more than one colour";
        EXPECT_TRUE(picture == expected) << "the banner and the black drawing area as at scale 1";
    }
}

} // namespace
