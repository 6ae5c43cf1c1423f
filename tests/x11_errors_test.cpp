// The SDL backend's handlers of X errors. Xlib calls them from inside its own calls, often
// because an allocation of its own failed: with no memory left they must still end the
// process with a message and status 1, never throw back through Xlib and SDL.
#include "backends/sdl/x11/x11.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <X11/Xlib.h>

namespace {
std::atomic<bool> allocationsFail{false};
} // namespace

// Every allocation of the test binary, failing on demand.
void *operator new(std::size_t size) {
    void *block = allocationsFail ? nullptr : malloc(size ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
// Not inlined, where the compiler would take free after the replaced new for a mismatch.
[[gnu::noinline]] void operator delete(void *block) noexcept { free(block); }
[[gnu::noinline]] void operator delete(void *block, std::size_t) noexcept { free(block); }

namespace {

// The handler of a lost connection that x11HandleErrors installs.
XIOErrorHandler installedConnectionHandler() {
    x11HandleErrors();
    const XIOErrorHandler handler = XSetIOErrorHandler(nullptr);
    XSetIOErrorHandler(handler);
    return handler;
}

void loseConnectionOn(const char *display) {
    setenv("DISPLAY", display, 1);
    installedConnectionHandler()(nullptr);
}

void loseConnectionWithoutMemory() {
    const XIOErrorHandler handler = installedConnectionHandler();
    allocationsFail = true;
    handler(nullptr);
}

} // namespace

TEST(X11ErrorsDeathTest, ALostConnectionWithNoMemoryLeftEndsWithAMessageAndOne) {
    GTEST_FLAG_SET(death_test_style, "fast"); // the child forked here, the handler in it
    EXPECT_EXIT(loseConnectionWithoutMemory(), testing::ExitedWithCode(1),
                "^blotterwhimsey: out of memory\n$");
}

TEST(X11ErrorsDeathTest, ALostConnectionNamesTheDisplay) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(loseConnectionOn(":97"), testing::ExitedWithCode(1),
                "^blotterwhimsey: Cannot open the window: lost the connection to the display "
                ":97\\.\n$");
}
