// A backend with no window system: initwindow fails with a clear reason, delay and the
// offscreen canvas work. The smallest thing a new platform must write, and what builds
// for other systems link when they only run the unit tests.
// What it cannot do: open a window, show a message box or print. Loads nothing.
#include "core/backend.h"
#include "bgi.h"

#include <chrono>
#include <thread>

bool backendOpen(const BackendWindowParams &, std::string &error) {
    error = "this build has no window system.";
    return false;
}

void backendClose(void) {}
void backendPresentSoon(void) {}
void backendPresentNow(void) {}
void backendPresentPromptly(void) {}
void backendSyncEvents(void) {}
void backendRaise(void) {}
void *backendHandle(void) { return nullptr; }
bool backendShowError(const char *) { return false; }
void backendDelay(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void backendWaitForKey(int ms) { coreWaitForKey(ms); }

bool backendPrintPicture(double, const char *, std::string &, std::string &error) {
    error = "this build has no printing.";
    return false;
}
