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
std::atomic<bool> release{false};
std::string seenTitle;

void opens(const BackendWindowParams &params) {
    seenTitle = params.title;
    coreWindowStartDone(true, "");
}
void fails(const BackendWindowParams &) { coreWindowStartDone(false, "no screen here."); }
void returnsSilently(const BackendWindowParams &) {}
void runsOutOfMemory(const BackendWindowParams &) { throw std::bad_alloc(); }
void hangs(const BackendWindowParams &) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(coreWindowStartDone(true, "")) << "no one waits for it any more";
}

TEST(WindowThreadStart, AnOpenedWindowIsReportedWithItsParameters) {
    std::string error;
    BackendWindowParams params = kParams;
    std::string title = "Start test";
    params.title = title.c_str();
    ASSERT_EQ(coreStartWindowThread(opens, params, false, kLimitMs, error), WINDOW_STARTED)
        << error;
    title = "changed"; // the thread has its own copy
    coreJoinWindowThread();
    EXPECT_EQ(seenTitle, "Start test");
}

// The layer's own start-up work (the text face) runs on the main thread once the
// window system is up, never before it: that start may fork.
int faceBeforeSystemStarted = -1;
void startsSystemThenOpens(const BackendWindowParams &) {
    faceBeforeSystemStarted = layer().faceCharsize; // the main thread waits: no race
    coreWindowSystemStarted();
    coreWindowStartDone(true, "");
}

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
    ASSERT_EQ(coreStartWindowThread(opens, kParams, true, kLimitMs, error), WINDOW_STARTED)
        << error;
    EXPECT_EQ(layer().faceCharsize, 1);
    coreJoinWindowThread();
}

TEST(WindowThreadStart, NoFaceIsLoadedWithoutTheWindowSystem) {
    std::string error;
    ASSERT_EQ(coreStartWindowThread(opens, kParams, false, kLimitMs, error), WINDOW_STARTED)
        << error;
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
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(coreStartWindowThread(c.run, kParams, false, kLimitMs, error), WINDOW_START_FAILED)
            << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

bool startsWithin(int ms) {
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
    release = false;
    std::string error;
    EXPECT_EQ(coreStartWindowThread(hangs, kParams, false, 200, error), WINDOW_START_TIMED_OUT);
    EXPECT_EQ(error, "the window system did not answer within 200 ms.");
    EXPECT_EQ(coreStartWindowThread(opens, kParams, false, kLimitMs, error), WINDOW_START_FAILED);
    EXPECT_EQ(error, "an earlier window is still starting.");
    release = true;
    EXPECT_TRUE(startsWithin(10000)) << "a window starts once the stuck thread has ended";
}

#if !defined(_WIN32)
// The test-only BW_TEST_LIMIT_MS shortens a wait on the window system and never lengthens
// it; a value that is no whole number of milliseconds from 1 is named and ignored. Each
// case in a process of its own, as the value is read once.
TEST(WaitLimitDeathTest, TheTestOnlyVariableOnlyShortensTheLimit) {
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

void opensThenRunsOutOfMemory(const BackendWindowParams &) {
    coreWindowStartDone(true, "");
    throw std::bad_alloc();
}

TEST(WindowThreadStartDeathTest, RunningOutOfMemoryLaterEndsTheProgramWithAMessage) {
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
std::string offered;

PictureNaming giveUnlessTaken(const char *name, void *) {
    offered += std::string(name) + " ";
    return taken.count(name) ? PICTURE_NAME_TAKEN : PICTURE_NAME_GIVEN;
}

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

    taken = {"blotterwhimsey-1.bmp", "blotterwhimsey-2.bmp", "blotterwhimsey-4.bmp"};
    offered.clear();
    EXPECT_EQ(coreNameNumbered(giveUnlessTaken, nullptr, name), PICTURE_NAME_GIVEN);
    EXPECT_EQ(name, "blotterwhimsey-3.bmp");
    EXPECT_EQ(offered, "blotterwhimsey-1.bmp blotterwhimsey-2.bmp blotterwhimsey-3.bmp ");
}

TEST(NumberedPictureNames, AFailureStopsTheSearch) {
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

TEST(NumberedPictureNames, TheNumbersEndAt99999) {
    int calls = 0;
    std::string name;
    EXPECT_EQ(coreNameNumbered(alwaysTaken, &calls, name), PICTURE_NAME_TAKEN);
    EXPECT_EQ(calls, 99999);
    EXPECT_EQ(name, "");
}

// --- The window's scale ---

TEST(WindowScale, TheLargestWholeScaleNotAboveTheDesktopsThatFits) {
    const struct {
        const char *name;
        double desktop;
        int workWidth, workHeight, scale;
    } cases[] = {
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
    for (const auto &c : cases)
        EXPECT_EQ(coreWindowScale(c.desktop, c.workWidth, c.workHeight, 800, 600), c.scale) << c.name;
    EXPECT_EQ(coreWindowScale(2.0, 3840, 2100, 0, 600), 1) << "an empty canvas";
}

// --- Saving under a chosen name ---

#if !defined(__EMSCRIPTEN__)
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    bool had = false;
    NoDisplay() {
#ifndef _WIN32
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

class SaveAsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(bgiInitOffscreen(800, 600), 0);
        setcolor(LIGHTRED);
        rectangle(10, 10, 200, 100);
    }
    void TearDown() override { closegraph(); }
};

TEST_F(SaveAsTest, WritesThePictureAndReplacesAnOldFile) {
    const std::string path = tempPath("bw-save-as") + ".bmp";
    {
        std::ofstream old(path, std::ios::binary);
        old << "an older file";
    }
    coreSavePictureAs(path.c_str());
    const std::vector<uint8_t> bmp = coreEncodeBmp();
    EXPECT_EQ(readFile(path), std::string(bmp.begin(), bmp.end()));
    EXPECT_FALSE(std::ifstream(path + ".saving").good()) << "no temporary file left";
    std::remove(path.c_str());
}

#ifndef _WIN32
TEST_F(SaveAsTest, AFailureSaysWhyAndLeavesNoFile) {
    NoDisplay noDisplay;
    const std::string path = tempPath("bw-no-such-folder") + "/picture.bmp";
    ::testing::internal::CaptureStderr();
    coreSavePictureAs(path.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "blotterwhimsey: Cannot save " + path + ": No such file or directory\n");
    EXPECT_FALSE(std::ifstream(path).good());
}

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
