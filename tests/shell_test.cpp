// Tests of the shell in-process: the canvas, the keyboard wait and each command, on a
// window that needs no display, with keys injected as the window system's events.
#include "bgi.h"
#include "console.h"
#include "shape.h"
#include "shell.h"
#include "testwindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// One canvas serves the whole suite, while each test gets a list of its own, a cleared viewport
// and an empty key queue. A test may therefore leave drawings or keys behind, but must not move
// the viewport, which SetUp does not restore.
class ShellTest : public ::testing::Test {
protected:
    List *shapes = nullptr;
    static inline int canvas = -1;
    // Checked by each test: a failure here would show the tests as skipped.
    static void SetUpTestSuite() { canvas = openProgramCanvas(); }
    static void TearDownTestSuite() { closegraph(); }
    void SetUp() override {
        // A fatal failure here leaves shapes null and keeps the test body from running. TearDown
        // still runs, hence its check.
        ASSERT_EQ(canvas, 0) << "the program's canvas did not open";
        shapes = listCreate();
        clearviewport();
        drainKeys();
        srand(1234);
    }
    void TearDown() override {
        if (shapes) listDestroyWithData(shapes);
    }

    // Coordinates count from the viewport's corner, 30 rows below the window's top, so y starts at
    // -30 and the 600 rows come out in window order. Viewport point (0, 0) lands at index 30 * 800
    // = 24000.
    static std::vector<uint8_t> picture() { // the whole window, banner band included
        std::vector<uint8_t> p;
        p.reserve(800 * 600);
        for (int y = -30; y < 570; y++)
            for (int x = 0; x < 800; x++) p.push_back((uint8_t)getpixel(x, y));
        return p;
    }
    // Walks i steps from the head, so at(2) is the third item. The position is kept with the list,
    // not by the caller, so a call here upsets another walk of the same list in progress. Keep i
    // below listCount.
    const Shape *at(int i) {
        void *item = listFirst(shapes);
        for (int k = 0; k < i; k++) item = listNext(shapes);
        return (const Shape *)item;
    }
};

TEST_F(ShellTest, CanvasHasBannerAboveTheViewport) {
    // The banner: white text in rows 0 to 29 from x 90 on, nothing left of it.
    int white = 0, leftOfBanner = 0;
    for (int y = -30; y < 0; y++)
        for (int x = 0; x < 800; x++) {
            if (getpixel(x, y) == WHITE) white++;
            if (x < 90 && getpixel(x, y) != BLACK) leftOfBanner++;
        }
    EXPECT_GT(white, 500);
    EXPECT_EQ(leftOfBanner, 0);
    EXPECT_EQ(getpixel(91, -30 + 3), BLACK) << "text starts at row 4";
    const std::vector<uint8_t> before = picture();
    setcolor(WHITE);
    // The rectangle straddles the viewport's corner, so its right edge at x 5 tests both sides:
    // (5, -1) lies in the banner band and must stay black, (5, 0) is in the first row inside.
    rectangle(-5, -5, 5, 5);
    EXPECT_EQ(getpixel(5, -1), BLACK) << "drawing is clipped to the viewport";
    EXPECT_EQ(getpixel(5, 0), WHITE);
    clearviewport();
    EXPECT_EQ(picture(), before);
}

// The set of non-black viewport pixels, by window row-major index.
using Mask = std::vector<bool>;
// Unlike picture(), this leaves out the banner and drops the colour. A pixel covered by two shapes
// counts the same whichever was drawn last, so masks of single shapes can be joined and compared
// with a drawing of several.
Mask mask() {
    Mask m(800 * 570);
    for (int y = 0; y < 570; y++)
        for (int x = 0; x < 800; x++) m[y * 800 + x] = getpixel(x, y) != BLACK;
    return m;
}
Mask maskOfAlone(const Shape &s) {
    clearviewport();
    drawShape(s);
    return mask();
}
Mask unite(Mask a, const Mask &b) {
    for (size_t i = 0; i < a.size(); i++) a[i] = a[i] || b[i];
    return a;
}

struct AddCase {
    char key;
    int32_t kind;
};

TEST_F(ShellTest, LowerCaseLettersAddOneShapeOfTheirKindAndShowItAlone) {
    const AddCase cases[] = {{'b', SHAPE_BOX}, {'c', SHAPE_CIRCLE}, {'e', SHAPE_ELLIPSE}};
    int count = 0;
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(runCommand(shapes, c.key), 0);
        // Fatal on failure, because the code below follows the tail pointer.
        ASSERT_EQ(listCount(shapes), ++count);
        const Shape *s = (const Shape *)shapes->tail->data;
        EXPECT_EQ(s->kind, c.kind);
        const std::vector<uint8_t> shown = picture();
        // The earlier shapes are still in the list, so this comparison also catches a command that
        // redraws them.
        clearviewport();
        drawShape(*s);
        EXPECT_EQ(picture(), shown) << "the new shape alone on a cleared area";
    }
}

TEST_F(ShellTest, UpperCaseLettersShowTheirKindAndDrawShowsAllOverThePicture) {
    for (char key : {'b', 'c', 'e', 'b', 'c'}) runCommand(shapes, key);
    std::vector<Mask> alone;
    for (int i = 0; i < listCount(shapes); i++) alone.push_back(maskOfAlone(*at(i)));
    const Mask none(800 * 570, false);
    // The keys were b, c, e, b, c, so the boxes sit at 0 and 3, the circles at 1 and 4, the
    // ellipse at 2.
    const Mask boxes = unite(alone[0], alone[3]), circles = unite(alone[1], alone[4]);

    const struct {
        char key;
        Mask expected;
    } cases[] = {{'B', boxes}, {'C', circles}, {'E', alone[2]}};
    for (const auto &c : cases) {
        // This dot is not added to the expected masks: it must be gone afterwards, which shows
        // that the command clears before it draws.
        putpixel(0, 0, WHITE);
        runCommand(shapes, c.key);
        EXPECT_EQ(mask(), c.expected) << c.key;
    }

    for (char key : {'D', 'd'}) {
        clearviewport();
        putpixel(0, 0, WHITE);
        runCommand(shapes, key);
        Mask all = none;
        // Here the dot must survive, since D and d draw without clearing.
        all[0] = true;
        for (const Mask &m : alone) all = unite(all, m);
        EXPECT_EQ(mask(), all) << key << " draws every shape over the picture";
    }
    EXPECT_EQ(listCount(shapes), 5) << "redraws add nothing";
}

TEST_F(ShellTest, WipeClearsAndForgetsEverything) {
    const std::vector<uint8_t> blank = picture();
    for (char wipe : {'W', 'w'}) {
        runCommand(shapes, 'b');
        runCommand(shapes, 'e');
        EXPECT_EQ(runCommand(shapes, wipe), 0);
        EXPECT_EQ(listCount(shapes), 0);
        EXPECT_EQ(picture(), blank);
        // D does not clear, so a shape still stored would show up here.
        runCommand(shapes, 'D');
        runCommand(shapes, 'B');
        EXPECT_EQ(picture(), blank) << "nothing left to draw";
    }
    runCommand(shapes, 'W'); // on an empty list: only the clear
    EXPECT_EQ(listIsEmpty(shapes), 1);
}

TEST_F(ShellTest, UpperQQuitsAfterClearingAndEveryOtherKeyIsIgnored) {
    runCommand(shapes, 'c');
    const std::vector<uint8_t> shown = picture();
    // Codes above 127 turn negative where char is signed: (char)200 is then -56.
    const char ignored[] = {'q', NO_KEY, '\0', '1', ' ', 'x', 'Z', 'F', '\r', (char)128,
                            (char)200, (char)255, 'H', 'P'};
    for (char key : ignored) {
        EXPECT_EQ(runCommand(shapes, key), 0) << (int)key;
        EXPECT_EQ(listCount(shapes), 1);
        EXPECT_EQ(picture(), shown) << (int)key;
    }
    EXPECT_EQ(runCommand(shapes, 'Q'), 1);
    EXPECT_EQ(drawingAreaNotBlack(), 0);
    EXPECT_EQ(listCount(shapes), 1) << "the shapes live until the process ends";
}

using Clock = std::chrono::steady_clock;

TEST_F(ShellTest, WaitDiscardsTypeAheadAndTimesOutWithNoKey) {
    injectText("b");
    // Without this the key could arrive after the wait's opening flush and be returned as a fresh
    // one.
    ASSERT_TRUE(waitForQueuedKeys(2000));
    const auto start = Clock::now();
    EXPECT_EQ(waitForKey(100), NO_KEY) << "keys typed before the wait are dropped";
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(100)) << "two polls, two pauses";
    EXPECT_EQ(kbhit(), 0);

    const auto shortStart = Clock::now();
    // A timeout shorter than one pause still costs a whole one: 10 ms asked, at least 50 ms spent.
    EXPECT_EQ(waitForKey(10), NO_KEY);
    EXPECT_GE(Clock::now() - shortStart, std::chrono::milliseconds(50)) << "one poll, one pause";
}

TEST_F(ShellTest, WaitReturnsAKeyTypedDuringItAndSkipsZero) {
    // The delay puts both keys after the opening flush. The digit '0' comes first and must be
    // passed over for the 'e' behind it.
    typeLater(120, "0e");
    EXPECT_EQ(waitForKey(5000), 'e');
    finishTyping();
}

TEST_F(ShellTest, SpecialKeysGiveZeroAndTheirSecondCodeIsFlushed) {
    // F8 queues two codes, zero and then 'B'. Left in the queue, the second would be taken for the
    // command that shows the boxes.
    typeKeyLater(80, TEST_KEY_F8);
    const char key = waitForKey(5000);
    finishTyping();
    EXPECT_EQ(key, '\0');
    EXPECT_EQ(runCommand(shapes, key), 0);
    EXPECT_EQ(waitForKey(60), NO_KEY) << "the B of F8 is flushed by the next wait";
}

TEST_F(ShellTest, CommandLoopRunsUntilUpperQ) {
    int ms = 0;
    // The keys come at 150, 300, 450 and 600 ms, spaced so that each meets a wait of its own. b
    // and c add a shape each, q adds none, hence the count of two.
    for (const char *key : {"b", "q", "c", "Q"}) typeLater(ms += 150, key);
    commandLoop(shapes);
    finishTyping();
    EXPECT_EQ(listCount(shapes), 2);
    EXPECT_EQ(drawingAreaNotBlack(), 0);
}

// Two keys that reach the window together: the loop takes the first, and the second,
// there before the first was taken, is dropped with the rest of the type-ahead.
TEST_F(ShellTest, AKeyThereBeforeThePreviousWasTakenIsDropped) {
    typeLater(100, "bc");
    // The 400 ms gap lets the loop handle b and enter its next wait, whose flush would otherwise
    // swallow Q and leave the loop running.
    typeLater(500, "Q");
    commandLoop(shapes);
    finishTyping();
    ASSERT_EQ(listCount(shapes), 1);
    EXPECT_EQ(((const Shape *)listFirst(shapes))->kind, SHAPE_BOX);
}

#if GTEST_HAS_DEATH_TEST
using ShellDeathTest = ShellTest;

TEST_F(ShellDeathTest, EscEndsTheProgramWithZeroInTheFlushAndInTheWait) {
    // The threadsafe style runs the test binary afresh for the child, set-up included, so a window
    // thread exists there too. A plain fork copies only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ESC is queued between other keys before the flush starts. Exit code 5 would mean that the
    // flush had returned.
    EXPECT_EXIT(
        {
            injectText("bc");
            injectKey(TEST_KEY_ESCAPE);
            injectText("e");
            waitForInjectedKeys();
            flushKeys();
            exit(5); // not reached
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            std::thread typist([] {
                // The pause lets the wait get past its opening flush, so that ESC is met by the
                // wait itself.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                injectKey(TEST_KEY_ESCAPE);
            });
            typist.detach(); // the process ends inside the wait
            waitForKey(5000);
            exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

} // namespace

namespace {

#if GTEST_HAS_DEATH_TEST && defined(BW_TEST_SDL)
TEST_F(ShellDeathTest, ClosingTheWindowInTheMiddleOfALongRedrawEndsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The drawing loop has no way out of its own, so the child can end with zero only through the
    // close event sent while it draws.
    EXPECT_EXIT(
        {
            addRandomShapes(shapes, 100000);
            std::thread closer([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                SDL_Event close;
                SDL_zero(close);
                close.type = SDL_QUIT;
                SDL_PushEvent(&close);
            });
            closer.detach();
            for (;;) runCommand(shapes, 'D'); // ended from the window thread
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

} // namespace
