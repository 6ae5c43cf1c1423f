// The start of a backend's window thread: the main thread waits, for a bounded time,
// until the thread has its window open or has failed, and a thread that cannot be
// started or runs out of memory is a failure reported like any other.
#include "core/backend.h"
#include "core/layer.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace {

enum StartState { STARTING, OPENED, FAILED };

// Guarded by `lock`, except `thread`, which belongs to the main thread.
struct WindowThread {
    std::mutex lock;
    std::condition_variable changed;
    StartState state = FAILED;
    bool systemStarted = false; // the thread's window system is up (coreWindowSystemStarted)
    std::string error;
    bool abandoned = false; // the main thread gave up waiting; the thread still runs
    std::thread thread;
};

WindowThread &windowThread() {
    static WindowThread *instance = new WindowThread; // never destroyed, as the layer
    return *instance;
}

// Ends the start with `state` unless it has ended already; false when abandoned.
bool finish(StartState state, const std::string &error) {
    WindowThread &T = windowThread();
    {
        std::lock_guard<std::mutex> guard(T.lock);
        if (T.abandoned) return false;
        if (T.state != STARTING) return true;
        T.state = state;
        T.error = error;
    }
    T.changed.notify_all();
    return true;
}

// The thread failed for `reason`: during the start, the start fails; later, the window
// is lost, and so is the program.
void threadFailed(const char *reason) {
    WindowThread &T = windowThread();
    bool opened;
    {
        std::lock_guard<std::mutex> guard(T.lock);
        opened = T.state == OPENED && !T.abandoned;
    }
    if (opened) {
        coreMessage(reason);
        coreEndProcess(1);
    }
    finish(FAILED, std::string(reason) + ".");
}

void threadMain(void (*run)(const BackendWindowParams &), BackendWindowParams params,
                std::string title) {
    params.title = title.c_str();
    try {
        run(params);
        finish(FAILED, "the window thread ended without a window.");
    } catch (const std::bad_alloc &) {
        threadFailed("out of memory");
    } catch (const std::exception &e) {
        threadFailed(e.what());
    }
    WindowThread &T = windowThread();
    std::lock_guard<std::mutex> guard(T.lock);
    T.abandoned = false; // a new window may start
}

std::string durationText(int ms) {
    if (ms % 1000 != 0) return std::to_string(ms) + " ms";
    return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// The shorter limit that the test-only BW_TEST_LIMIT_MS names, or 0 when it names none.
int testLimitMs() {
    const char *text = getenv("BW_TEST_LIMIT_MS");
    if (text == nullptr) return 0;
    char *end = nullptr;
    errno = 0;
    const long ms = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || ms < 1 || ms > INT_MAX) {
        coreMessage("BW_TEST_LIMIT_MS must be a whole number of milliseconds from 1; "
                    "the real limits apply.");
        return 0;
    }
    return static_cast<int>(ms);
}

} // namespace

int coreWaitLimitMs(int limitMs) {
    static const int testMs = testLimitMs();
    return testMs > 0 && testMs < limitMs ? testMs : limitMs;
}

std::string coreNoAnswerWithin(int limitMs) {
    return "the window system did not answer within " + durationText(limitMs) + ".";
}

WindowStart coreStartWindowThread(void (*run)(const BackendWindowParams &),
                                  const BackendWindowParams &params, bool systemStarted,
                                  int limitMs, std::string &error) {
    WindowThread &T = windowThread();
    std::unique_lock<std::mutex> guard(T.lock);
    if (T.abandoned) {
        error = "an earlier window is still starting.";
        return WINDOW_START_FAILED;
    }
    T.state = STARTING;
    // Not waiting on the thread when there is no need: the wake-up would often put this
    // thread on the window thread's processor and leave that one waiting a scheduler tick.
    T.systemStarted = systemStarted;
    T.error.clear();
    try {
        T.thread = std::thread(threadMain, run, params, std::string(params.title));
    } catch (const std::system_error &e) {
        T.state = FAILED;
        error = std::string("cannot start the window thread: ") + e.what() + ".";
        return WINDOW_START_FAILED;
    } catch (const std::bad_alloc &) {
        T.state = FAILED;
        error = "out of memory.";
        return WINDOW_START_FAILED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    const auto over = [&] { return T.state != STARTING; };
    // Once the window system is up, the layer's own work, while the window opens (or
    // once it has, when that was quicker).
    if (T.changed.wait_until(guard, deadline, [&] { return over() || T.systemStarted; }) &&
        T.systemStarted) {
        guard.unlock();
        coreWhileWindowOpens();
        guard.lock();
    }
    if (!T.changed.wait_until(guard, deadline, over)) {
        T.abandoned = true; // it may never come back; it cleans up if it does
        T.state = FAILED;
        guard.unlock();
        T.thread.detach();
        error = coreNoAnswerWithin(limitMs);
        return WINDOW_START_TIMED_OUT;
    }
    if (T.state == OPENED) return WINDOW_STARTED;
    error.swap(T.error);
    guard.unlock();
    T.thread.join();
    return WINDOW_START_FAILED;
}

void coreWindowSystemStarted(void) {
    WindowThread &T = windowThread();
    {
        std::lock_guard<std::mutex> guard(T.lock);
        T.systemStarted = true;
    }
    T.changed.notify_all();
}

bool coreWindowStartDone(bool opened, const std::string &error) {
    return finish(opened ? OPENED : FAILED, error);
}

void coreJoinWindowThread(void) {
    WindowThread &T = windowThread();
    if (T.thread.joinable()) T.thread.join();
}
