// Test helpers: the real program started in an X window, its pictures read back from
// the screen, keys typed with xdotool, and the window closed as a window manager would.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include <X11/Xlib.h> // last: its macros clash with other headers

using Clock = std::chrono::steady_clock;
using Picture = std::vector<int>; // 800x600 palette indices; -1 for other colours

// The colours in the drawing area (rows 30 to 599) of a picture.
std::set<int> viewportColours(const Picture &p);

// One run of the program, with its window and its standard output and error.
class Program {
public:
    Display *display = nullptr;
    Window window = 0;
    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    Clock::time_point started;   // just before the program was started
    Clock::time_point bannerSeen; // when its banner was first on the screen

    // Run in the child just before the program is started: descriptors, limits, the
    // environment, the working directory.
    std::function<void()> inChild;
    // When set, the program runs as `launcher path` (e.g. under Wine).
    const char *launcher = nullptr;

    // Starts the program and waits for its window and (when `banner`) its banner; false
    // if they never come.
    bool start(const char *path, bool banner = true);
    ~Program();
    // Caps Lock off, whatever an earlier run left.
    void releaseCapsLock();
    std::string title();
    Picture capture();
    // The window's pixels as the X server holds them: cheap, for telling changes apart.
    std::string captureRaw();
    // Types keys (xdotool key syntax) into the window.
    void key(const std::string &keys);
    // Presses a key and waits for the picture to settle: changed and then stable for a
    // moment, or unchanged for a second (a command that changes nothing).
    Picture press(const std::string &keys);
    // Asks the window to close, as a window manager's close button does.
    void sendClose();
    // The exit status (128 + signal when killed), or -1 when still running after timeoutMs.
    int waitExit(int timeoutMs);
    bool alive();
    std::string stdoutText();
    std::string stderrText();

private:
    bool waitForBanner();
    bool waitViewable();
    bool findWindow();
    bool isShownTopLevel(Window w);
};
