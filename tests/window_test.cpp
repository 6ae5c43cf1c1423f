// Tests of the graphics layer's window on SDL's dummy driver: drawing read back through
// getpixel, the key queue fed by injected events, closing, and the failure paths.
#include "bgi.h"
#include "testwindow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <thread>

namespace {

using WindowTest = OpenWindowTest;

// getmaxx and getmaxy give the last column and row, so 799 and 599 stand for an 800x600 canvas.
TEST_F(WindowTest, SurfaceSizeAndHandle) {
    EXPECT_EQ(getmaxx(), 799);
    EXPECT_EQ(getmaxy(), 599);
    EXPECT_NE(bgiCurrentWindowHandle(), nullptr);
    EXPECT_EQ(SetForegroundWindow(bgiCurrentWindowHandle()), 1);
    EXPECT_EQ(SetForegroundWindow(nullptr), 0);
}

TEST_F(WindowTest, ViewportOffsetsAndClipsDrawing) {
    setcolor(WHITE);
    outtextxy(90, 4, "| [B]ox |");
    setviewport(0, 30, 799, 599, 1);
    setcolor(LIGHTRED);
    // Only the right and bottom sides can show. The right one, x = 20, runs from y = -10 to 20, so
    // it crosses the viewport's top edge and shows the clipping there.
    rectangle(-10, -10, 20, 20);
    EXPECT_EQ(getpixel(20, 0), LIGHTRED);
    EXPECT_EQ(getpixel(20, -1), BLACK) << "row 29 of the window is outside the viewport";
    // The banner, drawn before the viewport, survives clearing it.
    int bannerPixels = 0;
    clearviewport();
    // getpixel counts from the viewport's corner too, but still reads outside it: y from -30 to -1
    // are the window's rows 0 to 29.
    for (int y = -30; y < 0; y++)
        for (int x = 80; x < 200; x++) bannerPixels += getpixel(x, y) == WHITE;
    EXPECT_GT(bannerPixels, 50);
    EXPECT_EQ(getpixel(20, 0), BLACK);
}

TEST_F(WindowTest, FilledFiguresTakeTheFillInsideAndTheDrawingColourAround) {
    setcolor(LIGHTBLUE);
    setfillstyle(SOLID_FILL, RED);
    // With a radius of 40 across, the outline's rightmost pixel is x = 140 and 141 is already
    // background.
    fillellipse(100, 100, 40, 20);
    EXPECT_EQ(getpixel(100, 100), RED);
    EXPECT_EQ(getpixel(140, 100), LIGHTBLUE);
    EXPECT_EQ(getpixel(141, 100), BLACK);
    setcolor(25); // taken modulo 16
    putpixel(5, 5, 25);
    EXPECT_EQ(getpixel(5, 5), 9);
}

TEST_F(WindowTest, KeysArriveInOrderWithSpecialKeysAsPairs) {
    EXPECT_EQ(kbhit(), 0);
    injectText("bQ");
    injectKeyDown(SDLK_F8);
    injectText("\xC3\xBF"); // y with diaeresis, code 255
    injectKeyDown(SDLK_ESCAPE);
    // The window thread queues the keys, so without this wait kbhit could look before they are
    // there.
    waitForInjectedKeys();
    // Five keys give six codes, F8 being the pair 0 and 66. Code 255 comes back as 255 - 256 = -1.
    const int expected[] = {'b', 'Q', 0, 66, -1, 27}; // getch gives signed 8-bit values
    for (int code : expected) {
        ASSERT_EQ(kbhit(), 1);
        EXPECT_EQ(getch(), code);
    }
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(WindowTest, GetchWaitsForAKey) {
    // The delay gives getch time to start waiting on an empty queue, so that the key has to wake
    // it.
    std::thread typist([] {
        delay(100);
        injectText("x");
    });
    EXPECT_EQ(getch(), 'x');
    typist.join();
}

// The working directory for one test: a new folder, left and removed with all it holds
// at the test's end, whichever way it ends.
struct WorkingFolder {
    // An empty `folder` means that none could be made: the test checks it, and the destructor then
    // has nothing to undo.
    std::filesystem::path folder, previous;
    WorkingFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "bw-save-XXXXXX").string();
        // mkdtemp writes the folder's real name over the six X's, so it needs a buffer of its own
        // to change.
        if (mkdtemp(name.data()) == nullptr) return;
        folder = name;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() {
        if (folder.empty()) return;
        // A destructor must not throw, so failures to go back or to remove are dropped. The folder
        // is left before it is removed.
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(folder, ignored);
    }
};

TEST_F(WindowTest, F12SavesThePictureAsANewBitmap) {
    const WorkingFolder working;
    ASSERT_FALSE(working.folder.empty()) << "no folder for the pictures";
    setfillstyle(SOLID_FILL, YELLOW);
    fillellipse(50, 50, 10, 10);
    injectKeyDown(SDLK_F12);
    injectKeyDown(SDLK_F12);
    injectText("z"); // arrives after both saves
    ASSERT_TRUE(waitForQueuedKeys(3000));
    SDL_Surface *first = SDL_LoadBMP("blotterwhimsey-1.bmp");
    SDL_Surface *second = SDL_LoadBMP("blotterwhimsey-2.bmp");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->w, 800);
    EXPECT_EQ(first->h, 600);
    Uint8 r, g, b;
    // The picture has one byte a pixel, a palette index. Rows are `pitch` bytes apart, which may
    // be more than the width, and SDL_GetRGB looks the index up.
    SDL_GetRGB(((Uint8 *)first->pixels)[50 * first->pitch + 50], first->format, &r, &g, &b);
    EXPECT_EQ((r << 16) | (g << 8) | b, 0xFFFF55);
    SDL_FreeSurface(first);
    SDL_FreeSurface(second);
    EXPECT_EQ(getch(), 'z');
}

using WindowDeathTest = WindowTest;

TEST_F(WindowDeathTest, ClosingTheWindowEndsTheProcessWithZero) {
    // A plain fork would copy only the calling thread, leaving the child without a window thread.
    // This style runs the program anew, and the fixture opens a window there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SDL_Event close;
            SDL_zero(close);
            close.type = SDL_QUIT;
            SDL_PushEvent(&close);
            for (;;) delay(1000); // the window thread ends the process
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(WindowFailure, DrawingWithoutAWindowIsAnErrorWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            settextstyle(9, 0, 1);
        },
        ::testing::ExitedWithCode(1),
        "Drawing operation was attempted when there was no current window\\.");
}

// Status 3 means that initwindow returned -1 to its caller instead of ending the program itself;
// any other result gives 4.
TEST(WindowFailure, NoDisplayMeansNoWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            const int result = initwindow(800, 600, "x", 0, 0, false, true);
            exit(result == -1 ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "blotterwhimsey: Cannot open the window: no display");
}

TEST(WindowFailure, BadSizeIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dummy driver needs no display, so only the size can be the reason. Status 3 takes both
    // refusals: a width of 0 and a height of 1048576.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            exit(initwindow(0, 600) == -1 && initwindow(800, 1 << 20) == -1 ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "size is out of range");
}

} // namespace
