// The print thread: a window's print runs here, one at a time, so that the window thread
// goes on repainting and taking keys while a print server or spooler takes its time. A
// job may be cancelled; it then stops at its next wait and reports nothing.
#include "core/backend.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// How long the program's exit waits for a cancelled job to reach its next wait.
constexpr auto kExitWait = std::chrono::seconds(1);

// Guarded by `lock`, but `cancel`, which the job reads while it runs.
struct PrintThread {
    std::mutex lock;
    std::condition_variable ended;
    bool running = false;
    bool exitHandlerSet = false;
    std::atomic<bool> cancel{false};
};

PrintThread &printThread() {
    static PrintThread *instance = new PrintThread; // never destroyed: a job may outlive main
    return *instance;
}

void runJob(void (*job)(void *context), void *context) {
    job(context);
    PrintThread &T = printThread();
    std::lock_guard<std::mutex> guard(T.lock);
    T.running = false;
    T.ended.notify_all();
}

// At the program's exit the libraries' destructors run while the job may still be in
// them (loading the print library, or in its calls): the job is cancelled and given a
// moment to stop first. The handler is set before the job loads anything, so it runs
// before those libraries' destructors.
void stopJobAtExit(void) {
    PrintThread &T = printThread();
    T.cancel = true;
    std::unique_lock<std::mutex> guard(T.lock);
    T.ended.wait_for(guard, kExitWait, [&T] { return !T.running; });
}

} // namespace

bool coreStartPrintJob(void (*job)(void *context), void *context, std::string &error) {
    PrintThread &T = printThread();
    std::lock_guard<std::mutex> guard(T.lock);
    if (T.running) {
        error = "a print is still under way.";
        return false;
    }
    T.cancel = false;
    if (!T.exitHandlerSet) T.exitHandlerSet = std::atexit(stopJobAtExit) == 0;
    try {
        std::thread(runJob, job, context).detach();
    } catch (const std::system_error &e) {
        error = std::string("cannot start the print thread: ") + e.what() + ".";
        return false;
    }
    T.running = true;
    return true;
}

bool corePrintJobRunning(void) {
    PrintThread &T = printThread();
    std::lock_guard<std::mutex> guard(T.lock);
    return T.running;
}

void coreCancelPrintJob(void) { printThread().cancel = true; }

const std::atomic<bool> &corePrintCancelled(void) { return printThread().cancel; }
