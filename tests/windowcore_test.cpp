// Tests of the window's shared rules in the layer's core: the window thread's start,
// the numbered picture names, and saving the picture under a chosen name.
#include "core/backend.h"
#include "bgi.h"
#include "bgitest.h"
#include "core/layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <thread>

namespace {

// --- The window thread's start ---
#if !defined(__EMSCRIPTEN__) // the browser's backend has no window thread

const BackendWindowParams kParams = {800, 600, 350, 250, "Start test"};
constexpr int kLimitMs = 5000; // for starts that answer: never reached
// Set by the main thread and polled by the thread running hangs(), hence atomic.
std::atomic<bool> release{false};
std::string seenTitle;

// The title is stored before the start is reported, so the main thread, which waits for that
// report, can read seenTitle without a lock.
void opens(const BackendWindowParams &params) {
    seenTitle = params.title;
    coreWindowStartDone(true, "");
}
void fails(const BackendWindowParams &) { coreWindowStartDone(false, "no screen here."); }
// Ends without calling coreWindowStartDone. The starter has to notice the ended thread by itself;
// waiting out the limit would give a time-out instead of a failure.
void returnsSilently(const BackendWindowParams &) {}
// Throws before any report, so the start has to turn the exception into its own error text.
void runsOutOfMemory(const BackendWindowParams &) { throw std::bad_alloc(); }
// Stays silent until `release` is set, long after the starter has given up. Its late report is
// then answered with false, which tells a thread that its window is not wanted.
void hangs(const BackendWindowParams &) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(coreWindowStartDone(true, "")) << "no one waits for it any more";
}

TEST(WindowThreadStart, AnOpenedWindowIsReportedWithItsParameters) {
    std::string error;
    BackendWindowParams params = kParams;
    std::string title = "Start test";
    // The title points into a local string, not at a literal, so its bytes belong to the caller
    // and can change.
    params.title = title.c_str();
    ASSERT_EQ(coreStartWindowThread(opens, params, false, kLimitMs, error), WINDOW_STARTED)
        << error;
    title = "changed"; // the thread has its own copy
    // Joining leaves no window thread behind for the next test.
    coreJoinWindowThread();
    EXPECT_EQ(seenTitle, "Start test");
}

// The layer's own start-up work (the text face) runs on the main thread once the
// window system is up, never before it: that start may fork.
int faceBeforeSystemStarted = -1;
void startsSystemThenOpens(const BackendWindowParams &) {
    // The variable starts at -1, so a 0 found later proves both that this line ran and that no
    // face was loaded at that moment.
    faceBeforeSystemStarted = layer().faceCharsize; // the main thread waits: no race
    coreWindowSystemStarted();
    coreWindowStartDone(true, "");
}

// The order checked is: the thread runs, announces the window system, the main thread loads the
// face, and the start returns. faceCharsize goes from 0 to 1 on the way.
TEST(WindowThreadStart, TheFaceIsLoadedOnlyOnceTheWindowSystemIsUp) {
    std::string error;
    ASSERT_EQ(coreStartWindowThread(startsSystemThenOpens, kParams, false, kLimitMs, error),
              WINDOW_STARTED)
        << error;
    EXPECT_EQ(faceBeforeSystemStarted, 0) << "loaded before the window system had started";
    EXPECT_EQ(layer().faceCharsize, 1) << "not loaded while the window opened";
    coreJoinWindowThread();
}

// Started on the main thread beforehand, the window system needs no word from the window
// thread: the face is loaded while the window opens all the same.
TEST(WindowThreadStart, TheFaceIsLoadedAtOnceWhenTheWindowSystemWasUpBefore) {
    std::string error;
    // The third argument says that the window system is up already. `opens` never announces it, so
    // this flag alone can bring about the loading.
    ASSERT_EQ(coreStartWindowThread(opens, kParams, true, kLimitMs, error), WINDOW_STARTED)
        << error;
    EXPECT_EQ(layer().faceCharsize, 1);
    coreJoinWindowThread();
}

TEST(WindowThreadStart, NoFaceIsLoadedWithoutTheWindowSystem) {
    std::string error;
    // The same thread function with the flag false: nobody says that the window system is up. The
    // window still counts as started, but the face stays unloaded.
    ASSERT_EQ(coreStartWindowThread(opens, kParams, false, kLimitMs, error), WINDOW_STARTED)
        << error;
    // When the tests share a process, the one above leaves faceCharsize at 1, so this 0 also needs
    // it to be reset between one window and the next.
    EXPECT_EQ(layer().faceCharsize, 0);
    coreJoinWindowThread();
}

TEST(WindowThreadStart, FailuresCarryTheirReason) {
    const struct {
        const char *name;
        void (*run)(const BackendWindowParams &);
        const char *error;
    } cases[] = {
        {"said by the thread", fails, "no screen here."},
        {"thread ended without a word", returnsSilently, "the window thread ended without a window."},
        {"out of memory in the thread", runsOutOfMemory, "out of memory."},
    };
    // The three cases share one result and differ only in the text. None is joined here, yet the
    // next case starts at once, so a failed start must leave nothing that blocks another.
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(coreStartWindowThread(c.run, kParams, false, kLimitMs, error), WINDOW_START_FAILED)
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

// Tries to open a window until one starts, for about `ms` milliseconds. The retries are needed
// because a released thread takes a moment to wake and end. Until then each refusal must give the
// earlier window as its reason; another error fails the test.
bool startsWithin(int ms) {
    // Only the pauses are counted, not the time spent in the starts: 10000 allows 500 tries.
    for (int waited = 0; waited < ms; waited += 20) {
        std::string error;
        if (coreStartWindowThread(opens, kParams, false, kLimitMs, error) == WINDOW_STARTED) {
            coreJoinWindowThread();
            return true;
        }
        EXPECT_EQ(error, "an earlier window is still starting.");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A thread that never answers is given up on after the limit, and no new window starts
// until it has ended.
TEST(WindowThreadStart, AThreadThatNeverAnswersIsGivenUpOn) {
    // Set again here because the test leaves it true, and a repeated run in the same process would
    // otherwise not hang.
    release = false;
    std::string error;
    // A short limit, since this start waits all of it. The message must name the limit that was
    // passed.
    EXPECT_EQ(coreStartWindowThread(hangs, kParams, false, 200, error), WINDOW_START_TIMED_OUT);
    EXPECT_EQ(error, "the window system did not answer within 200 ms.");
    // Refused outright as a failure, not a time-out: the stuck thread still runs, and a second one
    // is not started beside it.
    EXPECT_EQ(coreStartWindowThread(opens, kParams, false, kLimitMs, error), WINDOW_START_FAILED);
    EXPECT_EQ(error, "an earlier window is still starting.");
    // Without this the stuck thread would poll for ever and every later start would be refused.
    release = true;
    EXPECT_TRUE(startsWithin(10000)) << "a window starts once the stuck thread has ended";
}

#if !defined(_WIN32)
// The test-only BW_TEST_LIMIT_MS shortens a wait on the window system and never lengthens
// it; a value that is no whole number of milliseconds from 1 is named and ignored. Each
// case in a process of its own, as the value is read once.
TEST(WaitLimitDeathTest, TheTestOnlyVariableOnlyShortensTheLimit) {
    // The child runs the program anew, so it has not read the variable yet when the statement
    // below sets it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *const kIgnored = "BW_TEST_LIMIT_MS must be a whole number of milliseconds";
    const struct {
        const char *value; // null: not set
        int limitMs;       // coreWaitLimitMs(10000)
        const char *message;
    } cases[] = {
        {nullptr, 10000, ""},    {"1000", 1000, ""},     {"1", 1, ""},
        {"10000", 10000, ""},    {"60000", 10000, ""},   {"0", 10000, kIgnored},
        {"-5", 10000, kIgnored}, {"2s", 10000, kIgnored}, {"", 10000, kIgnored},
        {"99999999999", 10000, kIgnored},
    };
    // The variable works as an upper bound on each wait. With 1000, a wait of 10000 becomes 1000
    // and one of 500 stays 500; with 1, both become 1; with 60000, both stay as asked. The second
    // call shows that the bound is applied to each request, not the first answer repeated.
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                if (c.value != nullptr) setenv("BW_TEST_LIMIT_MS", c.value, 1);
                else unsetenv("BW_TEST_LIMIT_MS");
                const int first = coreWaitLimitMs(10000);
                std::exit(first == c.limitMs && coreWaitLimitMs(500) == std::min(500, first)
                              ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), c.message)
            << "BW_TEST_LIMIT_MS=" << (c.value ? c.value : "(not set)");
    }
}

// Fails after the start was reported as a success, when no caller is left waiting for an error
// text.
void opensThenRunsOutOfMemory(const BackendWindowParams &) {
    coreWindowStartDone(true, "");
    throw std::bad_alloc();
}

TEST(WindowThreadStartDeathTest, RunningOutOfMemoryLaterEndsTheProgramWithAMessage) {
    // The thread's exception has to end the process with status 1 while the main thread sleeps.
    // Status 2 means that ten seconds passed without that.
    EXPECT_EXIT(
        {
            std::string error;
            coreStartWindowThread(opensThenRunsOutOfMemory, kParams, false, kLimitMs, error);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::exit(2);
        },
        ::testing::ExitedWithCode(1), "blotterwhimsey: out of memory\n");
}
#endif
#endif

// --- Numbered picture names ---

std::set<std::string> taken;
// Each name tried, followed by a space, so that a test can check the order of the search and where
// it stopped.
std::string offered;

// Stands in for a backend's attempt to make the file: it records the name, then accepts it unless
// it is in `taken`. It needs no context.
PictureNaming giveUnlessTaken(const char *name, void *) {
    offered += std::string(name) + " ";
    return taken.count(name) ? PICTURE_NAME_TAKEN : PICTURE_NAME_GIVEN;
}

// Counts its calls through `context` and fails at the third; the calls before that go to
// giveUnlessTaken.
PictureNaming failAtThird(const char *name, void *context) {
    int &calls = *(int *)context;
    return ++calls == 3 ? PICTURE_NAME_FAILED : giveUnlessTaken(name, nullptr);
}

TEST(NumberedPictureNames, TheFirstFreeNumberIsTaken) {
    std::string name;
    taken = {};
    offered.clear();
    EXPECT_EQ(coreNameNumbered(giveUnlessTaken, nullptr, name), PICTURE_NAME_GIVEN);
    EXPECT_EQ(name, "blotterwhimsey-1.bmp");
    EXPECT_EQ(offered, "blotterwhimsey-1.bmp ");

    // With 1, 2 and 4 in use the gap at 3 is filled, and 4 is never offered. The search goes up
    // from 1 and does not look for the highest number.
    taken = {"blotterwhimsey-1.bmp", "blotterwhimsey-2.bmp", "blotterwhimsey-4.bmp"};
    offered.clear();
    EXPECT_EQ(coreNameNumbered(giveUnlessTaken, nullptr, name), PICTURE_NAME_GIVEN);
    EXPECT_EQ(name, "blotterwhimsey-3.bmp");
    EXPECT_EQ(offered, "blotterwhimsey-1.bmp blotterwhimsey-2.bmp blotterwhimsey-3.bmp ");
}

TEST(NumberedPictureNames, AFailureStopsTheSearch) {
    // The third name is in use as well, so a failure mistaken for a taken name would carry the
    // search on to number 4 and beyond three calls.
    taken = {"blotterwhimsey-1.bmp", "blotterwhimsey-2.bmp", "blotterwhimsey-3.bmp"};
    int calls = 0;
    std::string name;
    EXPECT_EQ(coreNameNumbered(failAtThird, &calls, name), PICTURE_NAME_FAILED);
    EXPECT_EQ(calls, 3);
}

PictureNaming alwaysTaken(const char *, void *context) {
    ++*(int *)context;
    return PICTURE_NAME_TAKEN;
}

// The numbers 1 to 99999 are each tried once. Then the last answer, PICTURE_NAME_TAKEN, is the
// result, and `name` is empty since no name was given.
TEST(NumberedPictureNames, TheNumbersEndAt99999) {
    int calls = 0;
    std::string name;
    EXPECT_EQ(coreNameNumbered(alwaysTaken, &calls, name), PICTURE_NAME_TAKEN);
    EXPECT_EQ(calls, 99999);
    EXPECT_EQ(name, "");
}

// --- The window's scale ---

TEST(WindowScale, TheLargestWholeScaleNotAboveTheDesktopsThatFits) {
    // The room is what the window has from its corner, (350, 250) unless a case says.
    const struct {
        const char *name;
        // 1.0 is 100 %, which Windows calls 96 dpi: 192 dpi gives 2.0 and 288 dpi gives 3.0.
        double desktop;
        // The room can be negative, when the window's corner lies beyond the work area; the scale
        // is 1 even then.
        int roomWidth, roomHeight, scale;
    } cases[] = {
        {"1920x1200 at 192 dpi: 1600x1200 would run off the screen", 2.0, 1920 - 350, 1200 - 250, 1},
        {"2560x1440 at 192 dpi: 5 rows would be off the screen", 2.0, 2560 - 350, 1440 - 250, 1},
        {"2560x1600 at 192 dpi", 2.0, 2560 - 350, 1600 - 250, 2},
        {"2560x2048 at 288 dpi: 3 would run off at the right", 3.0, 2560 - 350, 2048 - 250, 2},
        {"the corner beyond the work area", 2.0, -10, -10, 1},
        {"ordinary screen", 1.0, 1920, 1040, 1},
        {"200 %", 2.0, 3840, 2100, 2},
        {"150 % is no whole scale", 1.5, 2880, 1560, 1},
        {"175 %", 1.75, 3360, 1840, 1},
        {"250 %", 2.5, 4800, 2640, 2},
        {"300 %", 3.0, 3840, 2100, 3},
        {"300 % where only twice fits", 3.0, 2400, 1799, 2},
        {"200 % where the height does not fit", 2.0, 3840, 1199, 1},
        {"200 % where the width does not fit", 2.0, 1599, 2100, 1},
        {"200 % exactly the size", 2.0, 1600, 1200, 2},
        {"a work area smaller than the canvas", 2.0, 640, 480, 1},
        {"below 100 %", 0.75, 1920, 1080, 1},
        {"no scale at all", 0.0, 1920, 1080, 1},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 1920, 1080, 1},
        {"beyond the largest scale", 1e9, 1 << 30, 1 << 30, kCoreMaxScale},
    };
    // The canvas is 800x600. At 2560x1440 the room is 2210x1190: twice the canvas needs 1200 rows,
    // so the scale is 1. At 2560x2048 it is 2210x1798: three times needs 2400 columns, twice only
    // 1600, so it is 2. A fraction is dropped, 2.5 giving 2. In the last case the room would hold
    // the canvas over a million times, so kCoreMaxScale decides.
    for (const auto &c : cases)
        EXPECT_EQ(coreWindowScale(c.desktop, c.roomWidth, c.roomHeight, 800, 600), c.scale) << c.name;
    // A canvas of no width fits at every scale, so the room cannot settle the answer and 1 is
    // given.
    EXPECT_EQ(coreWindowScale(2.0, 3840, 2100, 0, 600), 1) << "an empty canvas";
}

// --- Saving under a chosen name ---

#if !defined(__EMSCRIPTEN__)
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes a name only, no file. The clock's tick count at its end keeps names from different runs
// and tests apart.
std::string tempPath(const char *name) {
    const char *dir = getenv("TMPDIR");
#ifdef _WIN32
    if (dir == nullptr) dir = getenv("TEMP");
#endif
    return std::string(dir ? dir : "/tmp") + "/" + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Message boxes would wait for a user: failures go to standard error here.
struct NoDisplay {
    std::string saved;
    // Tells a DISPLAY that was set but empty from one that was not set at all.
    bool had = false;
    NoDisplay() {
#ifndef _WIN32
        // The value is copied before the variable is unset, as getenv's pointer leads into the
        // environment itself.
        if (const char *d = getenv("DISPLAY")) saved = d, had = true;
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
#endif
    }
    ~NoDisplay() {
#ifndef _WIN32
        if (had) setenv("DISPLAY", saved.c_str(), 1);
#endif
    }
};

// --- The notice over the picture, and the text of messages ---

// Measures text as one unit a byte, for wrapping by character counts.
int bytesWide(const std::string &text, void *) { return (int)text.size(); }

// "two words" has 9 characters: it fits a limit of 9 and breaks at 8, the space at the break being
// dropped. The path has 20, so it is cut into two pieces of 10; it starts on a line of its own
// since it does not fit behind "a", and "here" no longer fits behind its second piece.
TEST(MessageText, WrappedAtSpacesAndLongWordsCut) {
    const struct {
        const char *text;
        int limit;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, {""}},
        {"fits", 10, {"fits"}},
        {"two words", 9, {"two words"}},
        {"two words", 8, {"two", "words"}},
        {"a /very/long/path/name here", 10, {"a", "/very/long", "/path/name", "here"}},
        {"abcdefghij", 10, {"abcdefghij"}},
        {"abcdefghijk", 10, {"abcdefghij", "k"}},
        {"x", 0, {"x"}}, // a line takes one character at least
    };
    for (const auto &c : cases)
        EXPECT_EQ(coreWrapText(c.text, c.limit, bytesWide, nullptr), c.lines) << c.text;
}

TEST(MessageText, BoxTextHasNoLineLongerThanTheBoxAndKeepsEveryWord) {
    const std::string text =
        "Cannot save the picture: GTK 3 is needed for the Save dialog, which is not installed "
        "(F12 saves the picture as a numbered file in the working folder).\nSecond line.";
    const std::string wrapped = coreWrapColumns(text, kCoreBoxColumns);
    size_t start = 0, lines = 0;
    // The second condition lets the last line through, which has no newline behind it. Its end
    // becomes the text's size, `start` then goes one past that, and the loop stops.
    for (size_t end; (end = wrapped.find('\n', start)) != std::string::npos || start <= wrapped.size();) {
        if (end == std::string::npos) end = wrapped.size();
        EXPECT_LE(end - start, (size_t)kCoreBoxColumns) << wrapped.substr(start, end - start);
        lines++;
        start = end + 1;
    }
    EXPECT_GE(lines, 4u);
    // A break puts a newline exactly where a space was. With the newlines of both texts turned
    // into spaces they must be equal, so a lost, doubled or moved character would show.
    std::string rejoined = wrapped;
    for (char &c : rejoined) c = c == '\n' ? ' ' : c;
    std::string flat = text;
    for (char &c : flat) c = c == '\n' ? ' ' : c;
    EXPECT_EQ(rejoined, flat) << "every word, in order";
    // A character of several bytes counts as one.
    EXPECT_EQ(coreWrapColumns("\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xC3\xA9");
}

// Bytes that are no valid UTF-8, and control characters, are each written as a backslash, x and
// two capital hexadecimal digits. Backslashes of the path itself are not doubled, so the result is
// for reading and cannot be turned back into the path with certainty.
TEST(MessageText, APathIsShownAsTypedWithStrayBytesEscaped) {
    const struct {
        const char *path, *shown;
    } cases[] = {
        {"/home/u/picture.bmp", "/home/u/picture.bmp"},
        {"/tmp/caf\xC3\xA9.bmp", "/tmp/caf\xC3\xA9.bmp"},           // é kept
        {"/tmp/\xE2\x82\xAC.bmp", "/tmp/\xE2\x82\xAC.bmp"},         // € kept
        {"/tmp/caf\xE9.bmp", "/tmp/caf\\xE9.bmp"},                  // Latin-1 é: no UTF-8
        {"/tmp/\xE2\x82.bmp", "/tmp/\\xE2\\x82.bmp"},               // cut short
        {"/tmp/\xC0\xAF.bmp", "/tmp/\\xC0\\xAF.bmp"},               // overlong '/'
        {"/tmp/\xED\xA0\x80", "/tmp/\\xED\\xA0\\x80"},             // a surrogate
        {"/tmp/a\nb\x7F", "/tmp/a\\x0Ab\\x7F"},                     // control characters
        {"C:\\Users\\u\\p.bmp", "C:\\Users\\u\\p.bmp"},           // backslashes as they are
    };
    for (const auto &c : cases) EXPECT_EQ(coreShownPath(c.path), c.shown) << c.path;
}

// A character up to code 255 becomes one byte: C3 A9 is U+00E9, so E9. The euro sign lies above
// that and gives a single question mark for its three bytes, as does a byte that is no UTF-8.
TEST(MessageText, Latin1ForTheLayersFace) {
    EXPECT_EQ(coreLatin1("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(coreLatin1("\xE2\x82\xAC 5"), "? 5");
    EXPECT_EQ(coreLatin1("\xFF"), "?");
}

// Trailing space goes first, then a full stop is added unless the text ends in one or in a
// question mark. An empty text stays empty and does not become a lone full stop.
TEST(MessageText, EveryMessageIsASentence) {
    const struct {
        const char *text, *sentence;
    } cases[] = {
        {"No such file or directory", "No such file or directory."},
        {"out of memory.", "out of memory."},
        {"trailing space ", "trailing space."},
        {"Really?", "Really?"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(coreSentence(c.text), c.sentence) << c.text;
}

// The notice is drawn over a copy only: the canvas, getpixel and the saved picture
// never have it.
class NoticeTest : public ::testing::Test {
protected:
    // The whole canvas is made yellow, outline included, so that a pixel of another colour in a
    // frame can only come from the notice.
    void SetUp() override {
        ASSERT_EQ(bgiInitOffscreen(400, 300), 0);
        setfillstyle(SOLID_FILL, YELLOW);
        setcolor(YELLOW);
        const int whole[] = {0, 0, 399, 0, 399, 299, 0, 299};
        fillpoly(4, whole);
    }
    void TearDown() override {
        // The notice is the layer's state, not the fixture's, and would otherwise still be up when
        // the next test starts.
        coreEndNotice();
        closegraph();
    }
    // A fresh copy of the canvas, one palette index a pixel, row by row. The size is dropped
    // because the tests know it to be 400x300.
    std::vector<uint8_t> frame() {
        std::vector<uint8_t> pixels;
        int w = 0, h = 0;
        coreCopyFrame(pixels, w, h);
        return pixels;
    }
    // The box of the pixels that differ from the yellow picture, as {x0, y0, x1, y1}.
    static std::vector<int> changedBox(const std::vector<uint8_t> &f, int width) {
        // Starts inside out, with the minimum at the far edge and the maximum at -1, so the first
        // differing pixel sets all four sides. If nothing differs, x1 stays below x0.
        std::vector<int> box{width, (int)(f.size() / width), -1, -1};
        for (size_t i = 0; i < f.size(); i++)
            if (f[i] != YELLOW) {
                // For a width of 400, pixel 100030 is column 30 of row 250.
                const int x = (int)(i % width), y = (int)(i / width);
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        return box;
    }
};

TEST_F(NoticeTest, DrawnOverACopyAtTheBottomAndNeverInThePicture) {
    // Taken before a notice is up, to be compared byte for byte with a save made while one is.
    const std::vector<uint8_t> bmp = coreEncodeBmp();
    std::vector<uint8_t> copy = frame();
    EXPECT_FALSE(coreDrawNotice(copy, 400, 300)) << "no notice up";
    EXPECT_EQ(copy, frame());
    coreShowNotice("Saved the picture as /tmp/x.bmp");
    EXPECT_EQ(coreNoticeText(), "Saved the picture as /tmp/x.bmp.");
    // A second of allowance for a slow machine between showing the notice and asking. With no
    // notice up the answer is -1, as checked further down.
    EXPECT_GT(coreNoticeMsLeft(), kCoreNoticeMs - 1000);
    EXPECT_LE(coreNoticeMsLeft(), kCoreNoticeMs);
    ASSERT_TRUE(coreDrawNotice(copy, 400, 300));
    const std::vector<int> box = changedBox(copy, 400);
    EXPECT_LT(box[0], box[2]);
    EXPECT_GE(box[1], 200) << "in the bottom band";
    EXPECT_LE(box[3], 299);
    // Columns 0 to 399 have their middle at 199.5: a box from 50 to 349 hits it exactly, and one
    // of odd width misses it by half a pixel.
    EXPECT_NEAR((box[0] + box[2]) / 2.0, 199.5, 1.0) << "centred";
    EXPECT_GT(std::count(copy.begin(), copy.end(), BLACK), 50) << "its text";
    EXPECT_EQ(getpixel(200, 290), YELLOW) << "getpixel reads the picture";
    EXPECT_EQ(coreEncodeBmp(), bmp) << "a save has no notice";
    coreEndNotice();
    EXPECT_EQ(coreNoticeMsLeft(), -1);
    // The copy still has the notice drawn into it, so a new one is needed before checking that
    // nothing is drawn any more.
    copy = frame();
    EXPECT_FALSE(coreDrawNotice(copy, 400, 300));
}

TEST_F(NoticeTest, ALongTextIsWrappedInsideTheWindow) {
    coreShowNotice("Saved the picture as /a/very/long/folder/name/that/goes/on/and/on/and/on/"
                   "beyond/the/window/blotterwhimsey-12.bmp");
    // Half the canvas's size each way: the notice is laid out for the frame it is given, not for
    // the canvas.
    std::vector<uint8_t> narrow(200 * 150, YELLOW);
    ASSERT_TRUE(coreDrawNotice(narrow, 200, 150));
    const std::vector<int> box = changedBox(narrow, 200);
    EXPECT_GE(box[0], 0);
    EXPECT_LE(box[2], 199);
    EXPECT_GT(box[3] - box[1], 60) << "several lines, not one cut off";
    // Ten bytes where 200x150 needs 30000: drawing must be refused, or it would write beyond the
    // vector's end.
    std::vector<uint8_t> tooSmall(10, YELLOW);
    EXPECT_FALSE(coreDrawNotice(tooSmall, 200, 150)) << "a frame smaller than its size is left alone";
}

TEST_F(NoticeTest, ANewNoticeTakesThePlaceOfTheOld) {
    // There is one notice at a time: the second text replaces the first and does not wait behind
    // it.
    coreShowNotice("first");
    coreShowNotice("second");
    EXPECT_EQ(coreNoticeText(), "second.");
}

// The casts matter: a plain char may be signed, so a byte such as FF would spread ones over the
// higher bits, and the top byte shifted as an int could overflow. The caller makes sure that four
// bytes are there.
uint32_t le32(const std::string &b, size_t at) {
    return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

// The colours (0xRRGGBB, row by row from the top) of a BMP file of 8 bits a pixel with
// a palette, read from its headers as any reader of the format would; empty, with the
// reason in `why`, when it is not such a file.
std::vector<uint32_t> bmpColours(const std::string &b, int &width, int &height, std::string &why) {
    // 54 bytes are the file header of 14 and the information header of 40, so the fixed offsets
    // read below, up to byte 33, exist. In these returns the comma sets the reason first and then
    // gives the empty result.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return why = "no BMP header", std::vector<uint32_t>{};
    if (le32(b, 2) != b.size()) return why = "the size in the header is not the file's", std::vector<uint32_t>{};
    // Where the pixels start, and the length of the information header, which tells where the
    // palette begins.
    const uint32_t pixels = le32(b, 10), info = le32(b, 14);
    width = (int32_t)le32(b, 18);
    // A negative height marks rows stored from the top down; the usual positive one means from the
    // bottom up.
    const int32_t rows = (int32_t)le32(b, 22);
    height = rows < 0 ? -rows : rows;
    const int bits = (uint8_t)b[28] | (uint8_t)b[29] << 8;
    if (bits != 8 || le32(b, 30) != 0) return why = "not 8 bits a pixel, uncompressed", std::vector<uint32_t>{};
    // Each row is padded to a multiple of four bytes: a width of 321 takes 324, and 800 needs no
    // padding.
    const size_t stride = ((size_t)width + 3) & ~(size_t)3;
    // Checked before any pixel is read, so that the loops below stay within the file.
    if (width <= 0 || (size_t)pixels + stride * height > b.size())
        return why = "the pixels lie beyond the file", std::vector<uint32_t>{};
    std::vector<uint32_t> colours((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // In a bottom-up file of 600 rows, the picture's top row is stored as row 599.
            const size_t row = rows < 0 ? (size_t)y : (size_t)(height - 1 - y); // from the bottom
            const uint8_t index = (uint8_t)b[pixels + row * stride + x];
            // The palette follows the headers with four bytes an entry: with a 40-byte information
            // header, index 3 is at 14 + 40 + 12 = 66. An entry reaching into the pixels means
            // that the palette is shorter than the index needs.
            const size_t entry = 14 + info + 4 * (size_t)index;
            if (entry + 4 > pixels) return why = "an index beyond the palette", std::vector<uint32_t>{};
            // An entry is stored as blue, green, red and a spare byte, so read as a little-endian
            // number it is 0xRRGGBB once the spare byte is masked off.
            colours[(size_t)y * width + x] = le32(b, entry) & 0xFFFFFF;
        }
    return colours;
}

class SaveAsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(bgiInitOffscreen(800, 600), 0);
        setcolor(LIGHTRED);
        rectangle(10, 10, 200, 100);
        setfillstyle(SOLID_FILL, CYAN);
        fillellipse(400, 300, 120, 80);
        putpixel(799, 599, YELLOW); // the corners tell rows and columns apart
        putpixel(0, 599, GREEN);
    }
    void TearDown() override { closegraph(); }
};

// Whether `file` is a BMP of the canvas: 800x600, each pixel the canvas's colour.
testing::AssertionResult showsTheCanvas(const std::string &file) {
    int width = 0, height = 0;
    std::string why;
    const std::vector<uint32_t> saved = bmpColours(readFile(file), width, height, why);
    if (saved.empty()) return testing::AssertionFailure() << file << ": " << why;
    if (width != 800 || height != 600)
        return testing::AssertionFailure() << file << " is " << width << "x" << height;
    // `first` packs the position of the first mismatch as y * 800 + x, which the message takes
    // apart again with % and /. It is set only while the count is still 0.
    int differing = 0, first = -1;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            if (saved[(size_t)y * 800 + x] != kBgiPalette[getpixel(x, y)] && differing++ == 0)
                first = y * 800 + x;
    if (differing > 0)
        return testing::AssertionFailure() << differing << " pixels unlike the canvas, the first at "
                                           << first % 800 << "," << first / 800;
    return testing::AssertionSuccess();
}

TEST_F(SaveAsTest, WritesThePictureAndReplacesAnOldFile) {
    const std::string path = tempPath("bw-save-as") + ".bmp";
    {
        // The block closes the stream before the save, so the old contents are on disk and no
        // handle is open on the file to be replaced.
        std::ofstream old(path, std::ios::binary);
        old << "an older file";
    }
    coreSavePictureAs(path.c_str());
    EXPECT_TRUE(showsTheCanvas(path));
    EXPECT_FALSE(std::ifstream(path + ".saving").good()) << "no temporary file left";
    std::remove(path.c_str());
}

namespace fs = std::filesystem;

// A folder of the test's own, removed with all it holds.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        path = fs::temp_directory_path() /
               ("bw-save-as-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directory(path);
    }
    ~ScratchFolder() {
        // Errors are dropped because a destructor must not throw; at worst a folder stays behind.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string &name) const { return (path / name).string(); }
    void write(const std::string &name, const std::string &text) const {
        // The stream is a temporary, closed at the end of the statement, so the text is written
        // before the caller goes on.
        std::ofstream(file(name), std::ios::binary) << text;
    }
    // Names of the folder's own entries only, without their path: links and subfolders count, what
    // lies inside a subfolder does not. Comparing the whole set shows files left behind as well as
    // files lost.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto &entry : fs::directory_iterator(path)) found.insert(entry.path().filename().string());
        return found;
    }
};

// Names a user may have beside the chosen one, and a temporary name's likely forms: each
// is kept as it was, and nothing else is left.
TEST_F(SaveAsTest, EveryFileBesideTheChosenNameIsKept) {
    const ScratchFolder folder;
    const char *const beside[] = {"pic.bmp.saving", "pic.bmp.tmp", "pic.tmp", "pic.bmp~",
                                  ".pic.bmp.swp", "~pic.bmp"};
    // Each file holds its own name, so one that was overwritten or moved onto another shows up
    // when read back.
    for (const char *name : beside) folder.write(name, std::string("notes in ") + name);
    folder.write("pic.bmp", "an older picture");
    coreSavePictureAs(folder.file("pic.bmp").c_str());
    EXPECT_TRUE(showsTheCanvas(folder.file("pic.bmp")));
    std::set<std::string> expected(std::begin(beside), std::end(beside));
    expected.insert("pic.bmp");
    EXPECT_EQ(folder.names(), expected) << "no file removed, none left behind";
    for (const char *name : beside)
        EXPECT_EQ(readFile(folder.file(name)), std::string("notes in ") + name) << name;
}

// Every name the file system takes is saved, its longest included: the temporary name
// is no longer than the chosen one.
TEST_F(SaveAsTest, NamesUpToTheLongestAreSaved) {
    // Common file systems take 255 bytes in a name. Adding ".saving", 7 more, just reaches that
    // from 248 and goes beyond it from 249; 254 and 255 leave room for one more character and for
    // none.
    for (const size_t length : {size_t(5), size_t(248), size_t(249), size_t(254), size_t(255)}) {
        const ScratchFolder folder;
        // Four characters are the ending: a length of 5 gives "n.bmp".
        const std::string name = std::string(length - 4, 'n') + ".bmp";
        coreSavePictureAs(folder.file(name).c_str());
        EXPECT_TRUE(showsTheCanvas(folder.file(name))) << length << " characters";
        EXPECT_EQ(folder.names(), std::set<std::string>{name}) << length << " characters";
    }
}

#ifndef _WIN32
// A link beside the chosen name, where a fixed temporary name would be, is neither
// followed nor removed: the file it points to keeps its contents.
TEST_F(SaveAsTest, ALinkBesideTheChosenNameIsNotFollowed) {
    const ScratchFolder folder, elsewhere;
    elsewhere.write("victim", "a file of someone else's");
    for (const char *link : {"sym.bmp.saving", "sym.bmp.tmp"})
        fs::create_symlink(elsewhere.file("victim"), folder.file(link));
    // This link leads nowhere. Creating a file through it would make "missing" in the other
    // folder, which the check of that folder's names would find.
    fs::create_symlink(elsewhere.file("missing"), folder.file("sym.bmp.new"));
    coreSavePictureAs(folder.file("sym.bmp").c_str());
    EXPECT_TRUE(showsTheCanvas(folder.file("sym.bmp")));
    EXPECT_EQ(readFile(elsewhere.file("victim")), "a file of someone else's");
    EXPECT_EQ(elsewhere.names(), std::set<std::string>{"victim"}) << "nothing made through a link";
    // is_symlink looks at the link itself, so it also holds for the one whose target does not
    // exist.
    for (const char *link : {"sym.bmp.saving", "sym.bmp.tmp", "sym.bmp.new"})
        EXPECT_TRUE(fs::is_symlink(folder.file(link))) << link;
    EXPECT_EQ(folder.names().size(), 4u) << "the picture beside the three links, nothing else";
}

// A name that cannot be replaced, or is longer than the file system takes, leaves the
// folder as it was: no temporary file.
TEST_F(SaveAsTest, AFailedReplacementLeavesTheFolderAsItWas) {
    NoDisplay noDisplay;
    const ScratchFolder folder;
    fs::create_directory(folder.path / "a folder.bmp");
    // With a file inside, the test can also see that the folder's contents survive the attempt to
    // put a picture in its place.
    folder.write("a folder.bmp/inside", "kept");
    const struct {
        std::string name, reason;
    } cases[] = {{"a folder.bmp", "Is a directory"},
                 {std::string(252, 'n') + ".bmp", "File name too long"}};
    // The second name has 252 + 4 = 256 characters, one more than fits. Both failures must give
    // the system's reason as a sentence, and leave the folder with its one entry.
    for (const auto &c : cases) {
        ::testing::internal::CaptureStderr();
        coreSavePictureAs(folder.file(c.name).c_str());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "blotterwhimsey: Cannot save " + folder.file(c.name) + ": " + c.reason + ".\n");
        EXPECT_EQ(folder.names(), std::set<std::string>{"a folder.bmp"}) << c.name.size();
        EXPECT_EQ(readFile(folder.file("a folder.bmp/inside")), "kept");
    }
}
#endif

#ifndef _WIN32
TEST_F(SaveAsTest, AFailureSaysWhyAndLeavesNoFile) {
    NoDisplay noDisplay;
    // tempPath only makes up a name, so the folder in this path does not exist and no file can be
    // created there.
    const std::string path = tempPath("bw-no-such-folder") + "/picture.bmp";
    ::testing::internal::CaptureStderr();
    coreSavePictureAs(path.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "blotterwhimsey: Cannot save " + path + ": No such file or directory.\n");
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(SaveAsTest, ASaveSaysWhereInTheNotice) {
    const std::string path = tempPath("bw-notice") + "-\xC3\xA9t\xE9.bmp"; // é, then a stray byte
    coreSavePictureAs(path.c_str());
    // The last eight bytes are é (two), t, the stray byte and ".bmp" (four). They are cut off and
    // replaced by the form shown to the user, where é stays and the stray byte is escaped.
    EXPECT_EQ(coreNoticeText(), "Saved the picture as " + path.substr(0, path.size() - 8) +
                                    "\xC3\xA9t\\xE9.bmp.");
    std::remove(path.c_str());
    // Ending the notice also clears its text, and leaves none up for a later test.
    coreEndNotice();
    EXPECT_EQ(coreNoticeText(), "");
}

// An empty name gets a message of its own, as there is no path to name in it.
TEST_F(SaveAsTest, NoNameIsNoSave) {
    NoDisplay noDisplay;
    ::testing::internal::CaptureStderr();
    coreSavePictureAs("");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "blotterwhimsey: Cannot save the picture: no file name was given.\n");
}
#endif
#endif

} // namespace
