// Test helpers: the real program started in an X window, its pictures read back from
// the screen, keys typed with xdotool, and the window closed as a window manager would.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include <X11/Xlib.h> // last: its macros clash with other headers

using Clock = std::chrono::steady_clock;

// What a helper reports when it cannot do what it was asked (a key that could not be
// typed): by default a line on standard error; the tests make it a test failure
// (xprogram_failures.cpp), so that a check after an action that never happened fails.
extern void (*xprogramFailure)(const std::string &what);

// In a child just started: it is killed when the test process ends, even by a crash,
// so that no program or X server of a test outlives it.
void endWithParent();
// Starts `path` (as `launcher path` when a launcher is given) in a child that leads a
// process group of its own, after `inChild` has run in the child; gives its pid, or -1.
// Ending the group ends whatever the program started as well.
pid_t startInOwnGroup(const char *path, const char *launcher,
                      const std::function<void()> &inChild);
// Ends a child started so, with its whole group, and reaps it.
void endGroup(pid_t leader);
// What each thread of a running process is doing, for the message of a test whose
// program did not end: the kernel's wait channel of each thread and, where gdb may
// attach, their stacks.
std::string stacksOf(pid_t pid);
// Runs a shell command with a time limit (seconds), in a group of its own that is
// ended with it; gives its exit status, or -1 when it did not end in time.
int runCommand(const std::string &command, int timeoutSeconds = 20);
// Whether no thread of process `pid` but `except` is running or ready to run: what they
// were woken for is done, and they wait for something new.
bool everyThreadAsleep(pid_t pid, pid_t except = 0);
using Picture = std::vector<int>; // 800x600 palette indices; -1 for other colours

// The colours in the drawing area (rows 30 to 599) of a picture.
std::set<int> viewportColours(const Picture &p);

// Keeps a picture as the test captured it: a PNG file `name` in the folder that
// BW_SHOT_DIR names, when it names one (ImageMagick's convert makes the PNG). Other
// colours than the 16 show as magenta.
void keepShot(const Picture &p, const std::string &name);

// How many pixels of the notice's panel (light grey) are in the picture's bottom band,
// where `without` shows something else.
int noticePixels(const Picture &p, const Picture &without);
class Program;
// Waits until the notice is on the program's picture (at most 10 s), or off it again
// when `up` is false (at most the notice's time and 5 s more); the picture then shown,
// or empty.
Picture waitForNotice(Program &program, const Picture &without, bool up = true);

// The pixels of `width` x `height` of window `w` as the X server holds them, row by row;
// empty when it gives none (a window partly off the screen among others).
std::vector<unsigned long> windowPixels(Display *display, Window w, int width, int height);
// The picture of a window that shows each canvas pixel as a `scale` x `scale` square:
// one pixel of each square, `width` x `height` of them (`pixels` as windowPixels gives
// them, `width` * `scale` a row); false when some square is not of one colour.
bool pixelsAtScale(const std::vector<unsigned long> &pixels, int width, int height, int scale,
                   std::vector<unsigned long> &picture);

// A private X server, started by scripts/xvfb-server.sh as the scripts start theirs.
// Xvfb picks a free display itself (-displayfd), so servers started at the same time
// never collide.
struct XServer {
    pid_t pid = -1; // leads a process group of its own
    std::string display; // ":N"; empty when the server did not start
};
// Starts Xvfb with one screen of `screen` (WIDTHxHEIGHTxDEPTH) and returns once it
// accepts connections (at most 30 s); on failure the display is empty and nothing is
// left running.
XServer startXServer(const char *screen = "1280x1024x24");
// The same with Xvfb's own arguments (screens, -auth, -fp, ...).
XServer startXServer(const std::vector<std::string> &arguments);
// Kills the server and reaps it.
void stopXServer(XServer &server);

// A window manager (openbox) on one of our displays, in a process group of its own.
struct WindowManager {
    pid_t pid = -1;
};
// Starts openbox on `display` and returns once it manages new windows: it has announced
// itself on the root window and put a window mapped after that in a frame. pid -1 when
// it did not within 10 s each.
WindowManager startWindowManager(const std::string &display);
// Ends the window manager's process group and reaps it.
void stopWindowManager(WindowManager &manager);

// One run of the program, with its window and its standard output and error.
class Program {
public:
    Display *display = nullptr;
    Window window = 0;
    pid_t pid = -1; // leads a process group of its own, ended with it
    int outFd = -1, errFd = -1;
    Clock::time_point started;   // just before the program was started
    Clock::time_point bannerSeen; // when its banner was first on the screen

    // Run in the child just before the program is started: descriptors, limits, the
    // environment, the working directory.
    std::function<void()> inChild;
    // When set, the program runs as `launcher path` (e.g. under Wine).
    const char *launcher = nullptr;

    // Starts the program on the display named `displayName` (null: $DISPLAY) and waits
    // for its window and (when `banner`) its banner; false if they never come.
    bool start(const char *path, bool banner = true, const char *displayName = nullptr);
    ~Program();
    // Caps Lock off, whatever an earlier run left.
    void releaseCapsLock();
    std::string title();
    Picture capture();
    // The window's pixels as the X server holds them: cheap, for telling changes apart.
    std::string captureRaw();
    // Types keys (xdotool key syntax) into the window, xdotool given `timeoutSeconds` to
    // type them (a long flood on a loaded machine needs more than the default); a
    // failure goes to xprogramFailure.
    bool key(const std::string &keys, int timeoutSeconds = 20);
    // The same for keys that may end the program before they are all typed: whether
    // they were, without a failure when not.
    bool tryKey(const std::string &keys);
    // Types keys that change the picture and returns the picture once the program has
    // taken them and is idle again (keysTaken, settled). A key that left the picture as
    // it was goes to xprogramFailure.
    Picture press(const std::string &keys);
    // The same for keys that need not change the picture (no command, a menu's keys).
    Picture pressAndSettle(const std::string &keys);
    // Returns once the program has taken every key typed so far: the window thread has
    // handled the X events and the main thread has been through its key wait since
    // (idle, then idle again after one more sleep of that wait). False after 10 s.
    bool keysTaken();
    // Waits until the program is idle (waitIdle) and the screen shows what it presented
    // last (the same in two captures with the program idle all the while), at most 10 s,
    // and returns it; a picture that never settles goes to xprogramFailure.
    Picture settled();
    // The same over the whole window, `width` x `height` as it is on the screen (at a
    // scale above 1, larger than the 800x600 that settled watches), as windowPixels.
    std::vector<unsigned long> settledPixels(int width, int height);
    // Whether the program is idle: its main thread sleeps in the key wait's pause (a
    // timed sleep; select() under Wine) and no thread of the process is running or ready
    // to run (so no present is pending). Where the kernel does not say where a thread
    // sleeps, any sleep of the main thread counts.
    bool idle();
    // Waits (at most `timeoutMs`) until idle; false when it never was.
    bool waitIdle(int timeoutMs = 10000);
    // Asks the window to close, as a window manager's close button does.
    void sendClose();
    // The exit status (128 + signal when killed), or -1 when still running after timeoutMs.
    // Whatever the program left running in its process group is ended with it.
    int waitExit(int timeoutMs);
    // Set by waitExit when the program ended with other processes of its group still
    // running (e.g. a message box's process).
    bool leftProcesses = false;
    bool alive();
    // What the program wrote; a program still running is killed first.
    std::string stdoutText();
    std::string stderrText();
    // Kills the program and its process group if it still runs.
    void stop();

private:
    std::string keyCommand(const std::string &keys) const;
    unsigned long mainThreadSleeps();
    template <class Read> auto settledBy(Read read) -> decltype(read());
    bool waitForBanner();
    int whiteInBanner();
    bool waitViewable();
    bool findWindow();
    bool isShownTopLevel(Window w);
};
