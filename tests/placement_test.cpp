// Where the real program's window goes on a screen of its own: its corner at (350, 250)
// under a window manager (the frame's corner) as without one (the window's).
#include <gtest/gtest.h>

#include "programtest.h" // last: it brings in Xlib, whose macros clash with other headers

namespace {

// A private X server, and a window manager on it, for one test; both ended with it.
struct PrivateScreen {
    XServer server = startXServer();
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

} // namespace
