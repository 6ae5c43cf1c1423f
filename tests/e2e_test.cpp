// End-to-end tests: the real program in a real X window (the test command runs them
// under a private Xvfb), typed into with xdotool and read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <set>
#include <thread>
#include <unistd.h>

#include "programtest.h" // last: it brings in Xlib, whose macros clash with other headers

namespace {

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

class EndToEnd : public ProgramTest {
protected:
    void expectSilentExit(int timeoutMs = 5000) {
        EXPECT_EQ(program.waitExit(timeoutMs), 0);
        EXPECT_EQ(program.stdoutText(), "");
        EXPECT_EQ(program.stderrText(), "");
    }
};

#ifdef BW_WINDOW_RECT_TOOL
// The rectangles that Windows gives the program's window: its own, and the client area's
// screen position and size.
struct WindowsRect {
    int left = -1, top = -1, right = -1, bottom = -1;
    int clientX = -1, clientY = -1, clientWidth = -1, clientHeight = -1;
};

WindowsRect windowsRect(const char *options = "") {
    WindowsRect r;
    const std::string command = std::string("timeout -s KILL 30 ") + BW_LAUNCHER + " " +
                                BW_WINDOW_RECT_TOOL + " " + options + " 2>&1";
    FILE *tool = popen(command.c_str(), "r");
    if (tool == nullptr) return r;
    char line[256] = {};
    const bool read = fgets(line, sizeof line, tool) != nullptr;
    pclose(tool);
    if (!read || sscanf(line, "frame %d %d %d %d client %d %d %d %d", &r.left, &r.top, &r.right,
                        &r.bottom, &r.clientX, &r.clientY, &r.clientWidth, &r.clientHeight) != 8)
        ADD_FAILURE() << "window_rect said: " << line;
    return r;
}
#endif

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
#ifdef BW_WINDOW_RECT_TOOL
    // Wine without a window manager makes an X window of the client area alone; the
    // window's own rectangle, caption and frame included, is Windows'.
    const WindowsRect r = windowsRect();
    EXPECT_EQ(r.left, 350);
    EXPECT_EQ(r.top, 250);
    EXPECT_EQ(r.clientWidth, 800);
    EXPECT_EQ(r.clientHeight, 600);
    EXPECT_GT(r.clientY, r.top) << "the caption is above the client area";
    EXPECT_EQ(x, r.clientX) << "the X window is the client area";
    EXPECT_EQ(y, r.clientY);
#else
    // No window manager: the window itself is the corner.
    EXPECT_EQ(x, 350);
    EXPECT_EQ(y, 250);
#endif

    const Picture p = program.settled();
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
    program.key("Q"); // the drawing area cleared, as blank as it was, and the end
    expectSilentExit();
}

// Whether a picture shows one shape alone: some pixels of the drawing area lit, in no
// more than a fill and a border colour besides the black background.
testing::AssertionResult oneShapeShown(const Picture &p) {
    if (p.size() != 800 * 600) return testing::AssertionFailure() << "no picture";
    const std::set<int> colours = viewportColours(p);
    const std::vector<bool> mask = shapeMask(p);
    const long lit = std::count(mask.begin(), mask.end(), true);
    if (lit > 0 && colours.count(0) == 1 && colours.size() <= 3 && colours.count(-1) == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << lit << " pixels lit in " << colours.size() << " colours";
}

TEST_F(EndToEnd, EveryCommandInARealWindow) {
    const Picture start = program.capture();
    // A random shape may lie wholly below or right of the drawing area: a command's key
    // is pressed again (a new shape) until one shows, each remembered for the redraws.
    struct Kind {
        const char *add, *showAll;
        std::vector<bool> masks; // of every shape of the kind, united
        Picture last;
    } kinds[] = {{"b", "B", {}, {}}, {"c", "C", {}, {}}, {"e", "E", {}, {}}};
    for (Kind &kind : kinds) {
        kind.masks.assign(800 * 570, false);
        for (int tries = 0; tries < 5 && kind.last.empty(); tries++) {
            const Picture p = program.pressAndSettle(kind.add);
            kind.masks = unite(kind.masks, shapeMask(p));
            EXPECT_EQ(band(p), band(start)) << kind.add << ": the banner intact";
            if (oneShapeShown(p)) kind.last = p;
        }
        EXPECT_TRUE(oneShapeShown(kind.last)) << kind.add << " showed no shape in 5 tries";
    }
    std::vector<bool> everyShape(800 * 570, false);
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.showAll);
        const Picture p = program.press(kind.showAll);
        EXPECT_EQ(shapeMask(p), kind.masks) << "every shape of the kind, and nothing else";
        everyShape = unite(everyShape, kind.masks);
    }
    // D draws everything over the last kind's shapes: the E picture.
    // (pressAndSettle: the ellipses drawn last may hide every box and circle.)
    const Picture all = program.pressAndSettle("D");
    EXPECT_EQ(shapeMask(all), everyShape);

    for (const char *ignored : {"q", "0", "F10"})
        EXPECT_EQ(program.pressAndSettle(ignored), all) << ignored << " is no command";
    // d is D: a new circle alone, then everything over it.
    const Picture circle = program.pressAndSettle("c");
    EXPECT_EQ(shapeMask(program.pressAndSettle("d")), unite(everyShape, shapeMask(circle)));

    const Picture wiped = program.press("W");
    EXPECT_EQ(viewportColours(wiped), std::set<int>{0});
    EXPECT_EQ(band(wiped), band(start));
    EXPECT_EQ(program.pressAndSettle("D"), wiped) << "nothing left after a wipe";
    EXPECT_TRUE(program.alive());
    program.key("Escape");
    expectSilentExit();
}

TEST_F(EndToEnd, CapsLockSwapsTheCaseOfEveryLetter) {
    program.key("Caps_Lock");
    const Picture before = program.capture();
    EXPECT_EQ(program.pressAndSettle("b"), before) << "with Caps Lock, the b key shows the boxes: none";
    // A new box may lie wholly outside the drawing area: another one then.
    bool added = false;
    for (int tries = 0; tries < 5 && !added; tries++)
        added = shapeMask(program.pressAndSettle("shift+b")) != shapeMask(before);
    EXPECT_TRUE(added) << "Shift+b gives b: a new box";
    program.key("q"); // Q: quit
    expectSilentExit();
}

TEST_F(EndToEnd, ClosingTheWindowEndsWithZero) {
    program.pressAndSettle("e");
    program.sendClose();
    expectSilentExit();
}

#ifdef BW_WINDOW_RECT_TOOL
// Wine's desktop DPI (LogPixels) for the programs started while it lives; put back to
// Wine's own when it ends.
struct WineDesktopDpi {
    static int reg(const std::string &arguments) {
        const std::string command = std::string("timeout -s KILL 60 ") + BW_LAUNCHER +
                                    " reg " + arguments + " >/dev/null 2>&1";
        return system(command.c_str());
    }
    explicit WineDesktopDpi(int dpi) {
        EXPECT_EQ(reg("add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d " +
                      std::to_string(dpi) + " /f"),
                  0);
    }
    ~WineDesktopDpi() { reg("delete 'HKCU\\Control Panel\\Desktop' /v LogPixels /f"); }
};

struct WineRun {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    WindowsRect screenPixels;
};

WineRun runUnderWine() {
    WineRun run;
    Program program;
    program.launcher = BW_LAUNCHER;
    if (!program.start(programPath())) {
        ADD_FAILURE() << "no window with a banner";
        return run;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(program.display, program.window, &attributes)) return run;
    run.width = attributes.width;
    run.height = attributes.height;
    run.pixels = program.settledPixels(run.width, run.height);
    run.screenPixels = windowsRect("--screen-pixels");
    program.sendClose();
    EXPECT_EQ(program.waitExit(10000), 0);
    return run;
}

// At 192 dpi (200 %) the client area is 1600x1200, every picture pixel a 2x2 square; the
// window's corner is at (350, 250) in the desktop's units, so (700, 500) in its pixels.
// (Wine gives a program that is not DPI aware the screen's pixels too, so the desktop's
// units are checked through the pixels.)
TEST(HighDensity, AtTwiceTheDpiTheClientIs1600x1200AndEveryPixelA2x2Square) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    const WineRun reference = runUnderWine();
    std::vector<unsigned long> expected;
    ASSERT_TRUE(pixelsAtScale(reference.pixels, 800, 600, 1, expected)) << "no picture at 96 dpi";
    WineRun run;
    {
        WineDesktopDpi dpi(192);
        run = runUnderWine();
    }
    EXPECT_EQ(run.width, 1600);
    EXPECT_EQ(run.height, 1200);
    std::vector<unsigned long> picture;
    EXPECT_TRUE(pixelsAtScale(run.pixels, 800, 600, 2, picture)) << "a square of more than one colour";
    EXPECT_TRUE(picture == expected) << "the banner and the black drawing area as at 96 dpi";
    EXPECT_EQ(run.screenPixels.left, 700);
    EXPECT_EQ(run.screenPixels.top, 500);
    EXPECT_EQ(run.screenPixels.clientWidth, 1600);
    EXPECT_EQ(run.screenPixels.clientHeight, 1200);
}
#endif


// A directory of its own for the test's files, removed with them.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/bw-e2e.XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~TempDir() {
        if (!path.empty()) runCommand("rm -rf '" + path + "'");
    }
};

// The palette indices of an 800x600 BMP that F12 saved (8 bits a pixel, rows from the
// bottom); empty when the file is not that, or not complete yet.
Picture savedPicture(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    constexpr size_t kPixels = 14 + 40 + 16 * 4;
    if (bytes.size() != kPixels + 800 * 600) return {};
    Picture p(800 * 600);
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) p[y * 800 + x] = bytes[kPixels + (size_t)(599 - y) * 800 + x];
    return p;
}

// After each command the window on the screen shows exactly the program's own picture,
// as F12 saves it: what a present leaves out of the changed part shows as a difference.
TEST(EndToEndPresent, TheScreenShowsTheProgramsOwnPictureAfterEveryCommand) {
    if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (the test command starts Xvfb)";
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Program program;
    program.launcher = BW_LAUNCHER;
    program.inChild = [&] {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
    };
    ASSERT_TRUE(program.start(programPath())) << "the window did not appear";
    program.releaseCapsLock();
    const char *keys[] = {"b", "c", "e", "D", "b", "D", "B", "C", "E", "e", "D", "W", "c", "d"};
    int saved = 0;
    for (const char *key : keys) {
        SCOPED_TRACE(testing::Message() << "after " << key);
        const Picture shown = program.pressAndSettle(key);
        program.key("F12");
        const std::string file = dir.path + "/blotterwhimsey-" + std::to_string(++saved) + ".bmp";
        Picture own;
        for (int waited = 0; waited < 10000 && own.empty(); waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            own = savedPicture(file);
        }
        ASSERT_FALSE(own.empty()) << file << " was not saved";
        int differing = 0, first = -1;
        for (size_t i = 0; i < own.size(); i++)
            if (shown[i] != own[i] && differing++ == 0) first = (int)i;
        EXPECT_EQ(differing, 0) << "pixels unlike the program's picture, the first at "
                                << first % 800 << "," << first / 800;
    }
    program.key("Q");
    EXPECT_EQ(program.waitExit(5000), 0);
}

} // namespace
