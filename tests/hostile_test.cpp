// The real program in an unkind environment: standard streams closed or broken, a font
// configuration without fonts, and more; each run must still answer its window.
#include "core/backend.h" // the wrapping of box texts

#include <gtest/gtest.h>

#include "readall.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "xprogram.h" // last: it brings in Xlib, whose macros clash with other headers

#include <X11/Xutil.h>

namespace {

// A directory of the test's own, removed with what it holds.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/bw-hostile-XXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~TempDir() {
        const std::string command = "rm -rf '" + path + "'";
        if (!path.empty() && system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
};

// Presses Q until the program ends (at most 5 s) and gives its exit status. Without a
// banner to wait for, the test cannot tell when the command loop first waits, and a key
// that arrives before that is dropped like any key typed ahead.
int quitWithQ(Program &program) {
    for (int i = 0; i < 25; i++) {
        program.tryKey("Q"); // the window goes once a Q has been taken
        const int status = program.waitExit(200);
        if (status != -1) return status;
    }
    return -1;
}

// Why a start failed: the program's status, or that it never started.
std::string whyNoWindow(Program &program) {
    if (program.pid <= 0) return "the test could not connect to the X server";
    const int status = program.waitExit(1000);
    return "status " + std::to_string(status) + ": " + program.stderrText();
}

class Hostile : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        if (getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command starts Xvfb)";
        ASSERT_FALSE(dir.path.empty());
    }
    // A font configuration that finds no font: the program says so on standard error
    // as soon as it draws its banner.
    std::string noFontConfig() {
        const std::string file = dir.path + "/fonts.conf";
        std::ofstream(file) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir.path
                            << "/cache</cachedir></fontconfig>\n";
        return file;
    }
};

// Standard error closed at start: the first message must not go into whatever the
// program opened next (the X connection), and Q must still end the program.
struct ClosedCase {
    const char *name;
    std::vector<int> closed;
};

TEST_F(Hostile, ClosedStandardStreamsAndAMessageAtStart) {
    const ClosedCase cases[] = {
        {"standard error", {2}},
        {"standard output and error", {1, 2}},
        {"all three", {0, 1, 2}},
        {"standard input", {0}},
    };
    const std::string config = noFontConfig();
    for (const ClosedCase &c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        program.inChild = [&] {
            setenv("FONTCONFIG_FILE", config.c_str(), 1);
            for (int fd : c.closed) close(fd);
        };
        ASSERT_TRUE(program.start(BW_PROGRAM, false)) << whyNoWindow(program);
        EXPECT_EQ(quitWithQ(program), 0) << "Q did not end the program";
    }
}

// Without a font the program says so once, under its prefix, and goes on: the face is
// loaded while the window opens, and what that had to say waits for the banner.
TEST_F(Hostile, WithoutFontsTheProgramSaysSoOnce) {
    const std::string config = noFontConfig();
    Program program;
    program.inChild = [&] { setenv("FONTCONFIG_FILE", config.c_str(), 1); };
    ASSERT_TRUE(program.start(BW_PROGRAM, false)) << whyNoWindow(program);
    EXPECT_EQ(quitWithQ(program), 0) << "Q did not end the program";
    EXPECT_EQ(program.stderrText(),
              "blotterwhimsey: no font installed that can draw text; text cannot be drawn\n");
}

// Standard error is a pipe that nobody reads any more: a message must not end the
// program by SIGPIPE.
TEST_F(Hostile, AMessageIntoABrokenPipeDoesNotEndTheProgram) {
    const std::string config = noFontConfig();
    Program program;
    program.inChild = [&] {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        int broken[2];
        if (pipe(broken) != 0) _exit(126);
        close(broken[0]);
        dup2(broken[1], 2);
        close(broken[1]);
    };
    ASSERT_TRUE(program.start(BW_PROGRAM, false)) << whyNoWindow(program);
    const int ended = program.waitExit(300); // the banner, and its message, are past
    ASSERT_EQ(ended, -1) << "ended by the message: status " << ended << " (141: SIGPIPE)";
    EXPECT_EQ(quitWithQ(program), 0);
}

// An X server of the test's own, with the screens asked for, for the test's life.
struct OwnXServer : XServer {
    explicit OwnXServer(const std::vector<std::string> &args) : XServer(startXServer(args)) {}
    OwnXServer(const OwnXServer &) = delete;
    OwnXServer &operator=(const OwnXServer &) = delete;
    // Kills the server with its group: a keymap compiler left running would hold its
    // socket, and a later server of the same number would see its clients reset. The
    // display's name stays, for the messages that name it, and no other server takes
    // the number while this lives: a program started just before the kill must find
    // no server there, not another test's.
    void stop() {
        if (pid <= 0) return;
        endGroup(pid);
        pid = -1;
        keepNumber();
    }
    ~OwnXServer() {
        stop();
        if (kept >= 0) close(kept);
    }

private:
    int kept = -1; // the server's abstract socket name, bound here and never listened on
    // Xvfb takes the first number whose sockets it can make (-displayfd): with the
    // abstract name bound here it cannot, and a client's connection there is refused.
    void keepNumber() {
        if (display.size() < 2 || kept >= 0) return;
        const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + 1, name.data(), name.size()); // sun_path[0] 0: abstract
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const socklen_t size = (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (fd >= 0 && bind(fd, (const sockaddr *)&address, size) == 0)
            kept = fd;
        else if (fd >= 0)
            close(fd);
    }
};

// DISPLAY set for the test process (its Xlib calls and the xdotool it runs) while this
// lives.
struct DisplayScope {
    std::string saved;
    explicit DisplayScope(const std::string &display) {
        if (const char *d = getenv("DISPLAY")) saved = d;
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~DisplayScope() { setenv("DISPLAY", saved.c_str(), 1); }
};

struct Ended {
    int status = -1; // as Program::waitExit gives it; -1: still running, then killed
    std::string errors;
    std::string stacks; // when still running: what its threads were doing
    // For a failure's message: what it wrote, and where it hung if it did.
    std::string told() const { return errors + (status == -1 ? "\nstill running:\n" + stacks : ""); }
};

// Starts the program in a process group of its own, `setup` done in the child, with its
// standard input and output on /dev/null and its standard error into the pipe `err`,
// whose reading end err[0] stays open; false when no pipe could be made.
bool startReadingErrors(Program &program, int err[2], const std::function<void()> &setup) {
    if (pipe(err) != 0) return false;
    program.pid = startInOwnGroup(BW_PROGRAM, nullptr, [&] {
        close(err[0]);
        dup2(err[1], 2);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        setup();
    });
    close(err[1]);
    return true;
}

// Runs the program with `setup` done in the child, until it ends (at most timeoutMs; then
// it is killed with its process group).
Ended runToEnd(const std::function<void()> &setup, int timeoutMs) {
    Program program;
    int err[2];
    if (!startReadingErrors(program, err, setup)) return {};
    Ended ended;
    ended.status = program.waitExit(timeoutMs);
    if (ended.status == -1) ended.stacks = stacksOf(program.pid);
    program.stop();
    ended.errors = readAll(err[0]);
    close(err[0]);
    return ended;
}

const char *const kNoWindow =
    "blotterwhimsey: Drawing operation was attempted when there was no current window.\n";

// A display that cannot be used is named with the reason, once, under the program's
// prefix; no other driver's complaint and no X library's own line come with it.
TEST_F(Hostile, AnUnusableDisplayIsNamedWithItsReasonOnce) {
    // A server that takes only clients with a cookie of its file: one entry in the
    // Xauthority format (family, address, display number, name, data).
    const std::string cookies = dir.path + "/cookies";
    {
        std::ofstream file(cookies, std::ios::binary);
        auto field = [&](const std::string &bytes) {
            file.put((char)(bytes.size() >> 8)).put((char)bytes.size()) << bytes;
        };
        file.put(1).put(0); // FamilyLocal
        field("x");
        field("0");
        field("MIT-MAGIC-COOKIE-1");
        field("0123456789abcdef");
    }
    OwnXServer locked({"-screen", "0", "800x600x24", "-auth", cookies});
    OwnXServer one({"-screen", "0", "800x600x24"});
    ASSERT_FALSE(locked.display.empty() || one.display.empty()) << "Xvfb did not start";
    // No server has this number: -displayfd servers take the lowest free ones, and a
    // killed server's number may be taken again at once on a busy machine.
    const std::string gone = ":65000";
    struct Case {
        std::string display, reason;
    };
    const Case cases[] = {
        {gone, "no X server answers at display " + gone + "."},
        {locked.display, "the X server of display " + locked.display +
                             " refused the connection: Authorization required, but no "
                             "authorization protocol specified."},
        {one.display + ".3", "the X server of display " + one.display + ".3 has no screen 3."},
        {"nonsense", "DISPLAY is \"nonsense\", which names no X display."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        const auto run = [&] {
            return runToEnd(
                [&] {
                    setenv("DISPLAY", c.display.c_str(), 1);
                    setenv("XAUTHORITY", "/dev/null", 1);
                    unsetenv("WAYLAND_DISPLAY");
                    unsetenv("XDG_RUNTIME_DIR");
                },
                30000);
        };
        const Ended ended = run();
        EXPECT_EQ(ended.status, 1) << ended.told();
        EXPECT_EQ(ended.errors, "blotterwhimsey: Cannot open the window: " + c.reason + "\n" + kNoWindow);
    }
}

// The X server killed at moments through the start: always our message (the window not
// opened, or the connection lost) and status 1, never Xlib's message or a signal.
TEST_F(Hostile, AnXServerKilledDuringStartUpGivesOurMessage) {
    for (int delayMs = 0; delayMs < 200; delayMs += 10) {
        SCOPED_TRACE(testing::Message() << "killed after " << delayMs << " ms");
        OwnXServer server({"-screen", "0", "1280x1024x24"});
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        Program program;
        int err[2];
        ASSERT_TRUE(startReadingErrors(program, err,
                                       [&] { setenv("DISPLAY", server.display.c_str(), 1); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        server.stop();
        const int status = program.waitExit(15000);
        const std::string stacks = status == -1 ? stacksOf(program.pid) : "";
        program.stop();
        const std::string errors = readAll(err[0]);
        close(err[0]);
        EXPECT_EQ(status, 1) << errors << (status == -1 ? "\nstill running:\n" + stacks : "");
        EXPECT_EQ(errors.rfind("blotterwhimsey: ", 0), 0u) << errors;
        EXPECT_TRUE(errors.find("Cannot open the window: ") != std::string::npos ||
                    errors.find("lost the connection to the display " + server.display) !=
                        std::string::npos)
            << errors;
        for (const char *foreign : {"XIO", "X Error", "Xlib", "XDG_RUNTIME_DIR"})
            EXPECT_EQ(errors.find(foreign), std::string::npos) << errors;
    }
}

// The X server killed while the window's own dialogs are open (GTK's file chooser, an
// "Error" box): the one message of a lost display, once, and status 1, as at any other
// time. The test drives the program through xdotool alone: a connection of its own
// would end the test with the server.
TEST_F(Hostile, AnXServerKilledUnderADialogGivesOurMessageOnce) {
#ifdef BW_UNDER_TSAN
    // GTK runs threads of GLib's own, a library built without ThreadSanitizer, whose
    // synchronisation it cannot see: it reports races inside GLib, none of ours.
    const bool haveGtk = false;
#else
    const bool haveGtk = system("ldconfig -p | grep -q libgtk-3.so.0") == 0;
#endif
    const struct {
        const char *what, *keys, *dialog;
    } cases[] = {{"the file chooser", "Menu Return", "Save image as"},
                 {"an error box", "Menu Down Return", "Error"}}; // printing, no CUPS
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "the file chooser" && !haveGtk) continue;
        OwnXServer server({"-screen", "0", "1280x1024x24"});
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        DisplayScope scope(server.display); // for xdotool
        Program program;
        int err[2];
        ASSERT_TRUE(startReadingErrors(program, err, [&] {
            setenv("DISPLAY", server.display.c_str(), 1);
            setenv("HOME", dir.path.c_str(), 1);
            setenv("CUPS_SERVER", (dir.path + "/no-cups.sock").c_str(), 1);
        }));
        const std::string find = "timeout 20 xdotool search --sync --onlyvisible --name ";
        EXPECT_EQ(runCommand(find + "'^Blotterwhimsey$' windowfocus --sync key --delay 100 " + c.keys, 30), 0);
        // A top-level window of that title (SDL's box has no class for xdotool to see).
        EXPECT_EQ(runCommand(std::string("for i in $(seq 200); do xwininfo -root -children | grep -q '\"") +
                                 c.dialog + "\": ' && exit 0; sleep 0.1; done; exit 1", 30),
                  0)
            << "the dialog did not open";
        server.stop();
        Ended ended;
        ended.status = program.waitExit(15000);
        if (ended.status == -1) ended.stacks = stacksOf(program.pid);
        program.stop();
        ended.errors = readAll(err[0]);
        close(err[0]);
        EXPECT_EQ(ended.status, 1) << ended.told();
        EXPECT_EQ(ended.errors, "blotterwhimsey: lost the connection to the display " + server.display + ".\n")
            << ended.told();
    }
}

// The colours of a window as its colour map shows them: 0xRRGGBB for each pixel.
std::vector<uint32_t> windowColours(Display *display, Window window) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a)) return {};
    XImage *image = XGetImage(display, window, 0, 0, (unsigned)a.width, (unsigned)a.height,
                              AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::map<unsigned long, uint32_t> known;
    std::vector<uint32_t> colours;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            const unsigned long pixel = XGetPixel(image, x, y);
            auto it = known.find(pixel);
            if (it == known.end()) {
                XColor c{};
                c.pixel = pixel;
                XQueryColor(display, a.colormap, &c);
                // Not exact unless all 16 bits agree with the 8 (0xAA is 0xAAAA).
                const bool whole = c.red % 257 == 0 && c.green % 257 == 0 && c.blue % 257 == 0;
                const uint32_t rgb = whole ? (uint32_t)(c.red / 257) << 16 | (c.green / 257) << 8 | c.blue / 257
                                           : 0xFF000000u;
                it = known.emplace(pixel, rgb).first;
            }
            colours.push_back(it->second);
        }
    XDestroyImage(image);
    return colours;
}

// On screens of 8, 15, 16, 24 and 30 bits the window opens and shows nothing but the 16
// colours, each exactly.
TEST_F(Hostile, EveryScreenDepthShowsTheSixteenColoursExactly) {
    const std::vector<uint32_t> palette = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    std::map<int, std::unique_ptr<OwnXServer>> servers; // all at once: no number reused
    for (int depth : {8, 15, 16, 24, 30})
        servers[depth] = std::make_unique<OwnXServer>(
            std::vector<std::string>{"-screen", "0", "1280x1024x" + std::to_string(depth)});
    for (int depth : {8, 15, 16, 24, 30}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        OwnXServer &server = *servers[depth];
        ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
        DisplayScope scope(server.display);
        Program program;
        ASSERT_TRUE(program.start(BW_PROGRAM, false)) << whyNoWindow(program);
        // Shapes until some show (one may lie outside the drawing area), each key taken
        // before the next is typed: keys typed while a command runs are dropped.
        std::vector<uint32_t> colours;
        std::map<uint32_t, int> seen;
        int banner = 0;
        for (int tries = 0; tries < 20 && (seen.size() < 3 || banner <= 500); tries++) {
            for (const char *key : {"b", "c", "e", "D"}) program.pressAndSettle(key);
            colours = windowColours(program.display, program.window);
            seen.clear();
            banner = 0;
            for (size_t i = 0; i < colours.size(); i++) {
                seen[colours[i]]++;
                banner += i < 800 * 30 && colours[i] == 0xFFFFFF;
            }
        }
        ASSERT_EQ(colours.size(), 800u * 600u) << "no picture; " << whyNoWindow(program);
        for (const auto &[rgb, count] : seen)
            EXPECT_NE(std::find(palette.begin(), palette.end(), rgb), palette.end())
                << std::hex << "colour " << rgb << " on " << std::dec << count << " pixels";
        EXPECT_GT(banner, 500) << "the banner";
        EXPECT_GE(seen.size(), 3u) << "black, the banner's white and some shapes";
        EXPECT_EQ(quitWithQ(program), 0);
    }
}

// A 16-bit screen offered without its DirectColor visuals (SDL takes TrueColor then):
// 5 and 6 bits a channel cannot hold 0x55 and 0xAA, and the program says so, once.
TEST_F(Hostile, AScreenThatCannotShowTheColoursExactlySaysSo) {
    OwnXServer server({"-screen", "0", "1280x1024x16"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    DisplayScope scope(server.display);
    Program program;
    program.inChild = [] { setenv("SDL_VIDEO_X11_NODIRECTCOLOR", "1", 1); };
    ASSERT_TRUE(program.start(BW_PROGRAM, false)) << whyNoWindow(program);
    EXPECT_EQ(quitWithQ(program), 0);
    EXPECT_EQ(program.stderrText(),
              "blotterwhimsey: the X screen (depth 16, TrueColor visual) cannot show the 16 "
              "colours exactly; they are shown as near as it can.\n");
}

// DISPLAY :N.1 puts the window on screen 1.
TEST_F(Hostile, TheWindowOpensOnTheScreenThatDisplayNames) {
    OwnXServer server({"-screen", "0", "1280x1024x24", "-screen", "1", "1280x1024x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    DisplayScope scope(server.display + ".1");
    Program program; // looks for the window among the children of screen 1's root
    ASSERT_TRUE(program.start(BW_PROGRAM)) << "not on screen 1; " << whyNoWindow(program);
    EXPECT_EQ(quitWithQ(program), 0);
}

// Another X client destroys the window: one clear message and status 1, through the
// layer's way out (no exit from the window thread under the main thread's feet).
TEST_F(Hostile, AWindowDestroyedByAnotherProgramEndsItWithAMessage) {
    Program program;
    ASSERT_TRUE(program.start(BW_PROGRAM)) << whyNoWindow(program);
    ASSERT_EQ(runCommand("xdotool windowclose " + std::to_string(program.window)), 0);
    EXPECT_EQ(program.waitExit(5000), 1);
    EXPECT_EQ(program.stderrText(), "blotterwhimsey: the window was destroyed by another program.\n");
}

// An X server that takes the connection and never answers: after 10 seconds the start
// is given up with a message and status 1, instead of waiting for ever.
TEST_F(Hostile, AWindowSystemThatNeverAnswersIsGivenUpOn) {
    OwnXServer server({"-screen", "0", "800x600x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    kill(server.pid, SIGSTOP);
    // The test-only limit of 1 s in place of the real 10 s, which the message names.
    const Ended ended = runToEnd([&] {
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("BW_TEST_LIMIT_MS", "1000", 1);
    }, 20000);
    kill(server.pid, SIGCONT);
    EXPECT_EQ(ended.status, 1) << ended.told();
    EXPECT_EQ(ended.errors,
              std::string("blotterwhimsey: Cannot open the window: the window system did not "
                          "answer within 1 second.\n") + kNoWindow);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizersReserveAddressSpace = true;
#else
constexpr bool kSanitizersReserveAddressSpace = false;
#endif

// The limits under which the window thread cannot be made: its stack, as large as the
// stack limit, does not fit in the address space.
void limitForNoWindowThread() {
    const rlimit stack{1L << 30, 1L << 30}, space{768L << 20, 768L << 20};
    setrlimit(RLIMIT_STACK, &stack);
    setrlimit(RLIMIT_AS, &space);
}

const char *const kNoThread =
    "Cannot open the window: cannot start the window thread: Resource temporarily unavailable.";

// The core fonts of a desktop's X server (Debian: xfonts-base, which scripts/deps.sh
// installs with the test tools), the font of the message boxes, and the font pattern
// the boxes draw their text in.
const char *const kCoreFonts = "/usr/share/fonts/X11/misc";
const char *const kBoxFont = "-*-*-medium-r-normal--*-120-*-*-*-*-iso8859-1";

// A shown top-level window titled `title`; 0 when none comes within timeoutMs.
Window waitForWindowTitled(Display *display, const std::string &title, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        Window root, parent, *children = nullptr, found = 0;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && found == 0; i++) {
            XWindowAttributes a;
            XTextProperty name{}; // of any encoding: the titles looked for are ASCII
            if (XGetWindowAttributes(display, children[i], &a) &&
                a.map_state == IsViewable && XGetWMName(display, children[i], &name) &&
                name.value != nullptr && name.format == 8 &&
                title == std::string((const char *)name.value, name.nitems))
                found = children[i];
            if (name.value) XFree(name.value);
        }
        if (children) XFree(children);
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Whether `window` is gone or no longer shown.
bool windowGone(Display *display, Window window) {
    XWindowAttributes a;
    return !XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable;
}

struct TextSpot {
    bool found = false;
    int x = 0, y = 0, width = 0, height = 0; // where the text's line lies in the window
};

// Where `text` shows in the window, drawn in the core font `fontName`: the text is drawn
// here into a bitmap of its own, and a place in the window matches when its pixels are
// the text's exactly, in one colour on another. Core fonts are not smoothed, so a
// match is exact.
TextSpot findText(Display *display, Window window, const char *fontName, const std::string &text) {
    TextSpot spot;
    XFontStruct *font = XLoadQueryFont(display, fontName);
    if (font == nullptr) return spot;
    const int width = XTextWidth(font, text.data(), (int)text.size());
    const int height = font->ascent + font->descent;
    XWindowAttributes a;
    if (width <= 0 || !XGetWindowAttributes(display, window, &a) || a.width < width || a.height < height) {
        XFreeFont(display, font);
        return spot;
    }
    const Pixmap bitmap = XCreatePixmap(display, window, (unsigned)width, (unsigned)height, 1);
    GC gc = XCreateGC(display, bitmap, 0, nullptr);
    XSetFont(display, gc, font->fid);
    XSetForeground(display, gc, 0);
    XFillRectangle(display, bitmap, gc, 0, 0, (unsigned)width, (unsigned)height);
    XSetForeground(display, gc, 1);
    XDrawString(display, bitmap, gc, 0, font->ascent, text.data(), (int)text.size());
    XImage *glyphs = XGetImage(display, bitmap, 0, 0, (unsigned)width, (unsigned)height, 1, XYPixmap);
    XImage *shown = XGetImage(display, window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    if (glyphs != nullptr && shown != nullptr) {
        std::vector<char> ink((size_t)width * height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) ink[(size_t)y * width + x] = XGetPixel(glyphs, x, y) != 0;
        for (int top = 0; top + height <= a.height && !spot.found; top++)
            for (int left = 0; left + width <= a.width && !spot.found; left++) {
                const unsigned long none = ~0ul;
                unsigned long inked = none, paper = none;
                bool same = true;
                for (int y = 0; y < height && same; y++)
                    for (int x = 0; x < width && same; x++) {
                        unsigned long &colour = ink[(size_t)y * width + x] ? inked : paper;
                        const unsigned long pixel = XGetPixel(shown, left + x, top + y);
                        if (colour == none) colour = pixel;
                        same = pixel == colour;
                    }
                if (same && inked != none && paper != none && inked != paper)
                    spot = {true, left, top, width, height};
            }
    }
    if (glyphs) XDestroyImage(glyphs);
    if (shown) XDestroyImage(shown);
    XFreeGC(display, gc);
    XFreePixmap(display, bitmap);
    XFreeFont(display, font);
    return spot;
}

// Waits for `text` to be drawn in the window (at most timeoutMs).
TextSpot waitForText(Display *display, Window window, const std::string &text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    TextSpot spot;
    while (!(spot = findText(display, window, kBoxFont, text)).found && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return spot;
}

// The window thread cannot be made: the user sees the reason in a message box titled
// "Error", then the no-window line in another, dismisses each as one would (Return on
// the first, a click on the second's OK), and the program ends with status 1 having
// written nothing to standard error.
TEST_F(Hostile, AWindowThreadThatCannotStartIsReportedInAMessageBox) {
    if (kSanitizersReserveAddressSpace)
        GTEST_SKIP() << "the sanitizers reserve the address space that this test limits";
    struct stat fonts{};
    ASSERT_EQ(stat(kCoreFonts, &fonts), 0)
        << kCoreFonts << " is missing: install the core fonts (Debian: xfonts-base)";
    OwnXServer server({"-screen", "0", "1280x1024x24", "-fp", kCoreFonts});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    DisplayScope scope(server.display); // for xdotool
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; }); // a box gone while looked at
    Display *display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    std::unique_ptr<Display, int (*)(Display *)> closer(display, XCloseDisplay);
    Program program;
    int err[2];
    ASSERT_TRUE(startReadingErrors(program, err, limitForNoWindowThread));
    struct Box {
        std::string text;
        bool click; // on its OK button; else Return
    };
    const Box boxes[] = {{kNoThread, false},
                         {"Drawing operation was attempted when there was no current window.", true}};
    for (const Box &b : boxes) { // one at a time: the next comes once the last has gone
        SCOPED_TRACE(b.text);
        const Window box = waitForWindowTitled(display, "Error", 10000);
        ASSERT_NE(box, 0u) << "no window titled \"Error\"; the program "
                           << (program.alive() ? "runs" : "ended");
        // The text in lines that fit the screen, each of them shown whole.
        const std::string lines = coreWrapColumns(b.text, kCoreBoxColumns);
        for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
            end = lines.find('\n', start);
            const std::string line = lines.substr(start, end == std::string::npos ? end : end - start);
            EXPECT_TRUE(waitForText(display, box, line, 5000).found) << "the box does not show " << line;
        }
        if (b.click) {
            const TextSpot ok = waitForText(display, box, "OK", 5000);
            ASSERT_TRUE(ok.found) << "no OK button";
            EXPECT_EQ(runCommand("xdotool mousemove --window " + std::to_string(box) + " " +
                                 std::to_string(ok.x + ok.width / 2) + " " +
                                 std::to_string(ok.y + ok.height / 2) + " click 1"),
                      0);
        } else {
            EXPECT_EQ(runCommand("xdotool windowfocus --sync " + std::to_string(box) + " key Return"), 0);
        }
        bool gone = false;
        for (int waited = 0; waited < 5000 && !(gone = windowGone(display, box)); waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(gone) << "the box stayed after it was dismissed";
    }
    EXPECT_EQ(program.waitExit(10000), 1);
    EXPECT_FALSE(program.leftProcesses) << "a process of the program outlived it";
    program.stop();
    EXPECT_EQ(readAll(err[0]), "") << "the boxes said it all";
    close(err[0]);
}

// The same on an X server without the core fonts (only its built-in cursor font), where
// no message box can show: the messages go to standard error, status 1.
TEST_F(Hostile, AWindowThreadThatCannotStartIsReportedOnStandardErrorWithoutFonts) {
    if (kSanitizersReserveAddressSpace)
        GTEST_SKIP() << "the sanitizers reserve the address space that this test limits";
    OwnXServer server({"-screen", "0", "1280x1024x24", "-fp", "built-ins"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    const Ended ended = runToEnd(
        [&] {
            setenv("DISPLAY", server.display.c_str(), 1);
            limitForNoWindowThread();
        },
        20000);
    EXPECT_EQ(ended.status, 1) << ended.told();
    EXPECT_EQ(ended.errors, std::string("blotterwhimsey: ") + kNoThread + "\n" + kNoWindow);
}

// The names in a directory, dot files too.
std::vector<std::string> namesIn(const std::string &dir) {
    std::vector<std::string> names;
    const std::string command = "ls -A '" + dir + "'";
    FILE *list = popen(command.c_str(), "r");
    char line[512];
    while (list && fgets(line, sizeof line, list)) names.push_back(std::string(line, strcspn(line, "\n")));
    if (list) pclose(list);
    return names;
}

constexpr off_t kPictureBytes = 14 + 40 + 16 * 4 + 800 * 600; // the BMP of the 800x600 window

// F12 under a file-size limit: the save fails, says why, leaves no file of any name, and
// the program goes on (no SIGXFSZ).
TEST_F(Hostile, ASaveThatCannotBeCompletedLeavesNoFile) {
    Program program;
    program.inChild = [&] {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        const rlimit limit{100 * 1024, 100 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    ASSERT_TRUE(program.start(BW_PROGRAM)) << whyNoWindow(program);
    program.key("F12");
    const int ended = program.waitExit(1000);
    ASSERT_EQ(ended, -1) << "ended by the save: status " << ended << " (153: SIGXFSZ)";
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{}) << "a cut picture or a temporary file";
    EXPECT_EQ(quitWithQ(program), 0);
    EXPECT_EQ(program.stderrText(), "blotterwhimsey: cannot save the picture: File too large.\n");
}

// Each F12 gives the next blotterwhimsey-N.bmp, complete from the moment that it has
// its name: no write ever goes to a file by that name.
TEST_F(Hostile, APictureHasItsNameOnlyWhenComplete) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    Program program;
    program.inChild = [&] {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
    };
    ASSERT_TRUE(program.start(BW_PROGRAM)) << whyNoWindow(program);
    const int presses = 5;
    for (int i = 0; i < presses; i++) program.key("F12");
    std::vector<std::string> expected;
    for (int i = 1; i <= presses; i++) expected.push_back("blotterwhimsey-" + std::to_string(i) + ".bmp");
    // Every picture has its name only once complete, so the last name ends the wait.
    for (int waited = 0; waited < 20000 && namesIn(dir.path) != expected; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<std::string> writtenByName;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
        for (char *at = buf; at < buf + n;) {
            const inotify_event *e = (const inotify_event *)at;
            const std::string name = e->len ? e->name : "";
            if ((e->mask & (IN_MODIFY | IN_CLOSE_WRITE)) && name.rfind("blotterwhimsey-", 0) == 0)
                writtenByName.push_back(name);
            at += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(writtenByName, std::vector<std::string>{}) << "written under its final name";
    EXPECT_EQ(namesIn(dir.path), expected);
    for (const std::string &name : expected) {
        struct stat st{};
        EXPECT_EQ(stat((dir.path + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_size, kPictureBytes) << name;
    }
    EXPECT_EQ(quitWithQ(program), 0);
    EXPECT_EQ(program.stderrText(), "");
}

// In a shared directory another user swaps each new picture file for a symbolic link to
// a file of the victim's: the victim's file is never written.
TEST_F(Hostile, AFileSwappedInDuringASaveIsNeverWritten) {
    const std::string victim = dir.path + "-victim";
    std::ofstream(victim) << "the victim's own data\n";
    const std::string shared = dir.path + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, shared.c_str(), IN_CREATE), 0);
    std::atomic<bool> done{false};
    std::atomic<int> swapped{0};
    std::thread swapper([&] { // replaces every new file at once, whatever its name
        alignas(inotify_event) char buf[8192];
        while (!done) {
            const ssize_t n = read(watch, buf, sizeof buf); // spins: the window is short
            for (char *at = buf; n > 0 && at < buf + n;) {
                const inotify_event *e = (const inotify_event *)at;
                if (e->len && e->name[0] != 0) {
                    const std::string path = shared + "/" + e->name;
                    struct stat st{};
                    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && unlink(path.c_str()) == 0 &&
                        symlink(victim.c_str(), path.c_str()) == 0)
                        swapped++;
                }
                at += sizeof(inotify_event) + e->len;
            }
        }
    });
    Program program;
    program.inChild = [&] {
        if (chdir(shared.c_str()) != 0) _exit(126);
    };
    const bool started = program.start(BW_PROGRAM);
    std::string presses;
    for (int i = 0; i < 60; i++) presses += "F12 ";
    for (int round = 0; started && round < 3; round++) program.key(presses);
    for (int waited = 0; started && waited < 20000 && swapped.load() == 0; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The window thread saves in the order of the keys: once a b typed after the F12s
    // has shown its box, every save before it is done.
    const Picture before = started ? program.capture() : Picture{};
    const bool typed = started && program.key("b");
    bool shown = false;
    for (int waited = 0; typed && waited < 20000 && !shown; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = program.capture() != before;
    }
    done = true;
    swapper.join();
    close(watch);
    ASSERT_TRUE(started) << whyNoWindow(program);
    EXPECT_TRUE(shown) << "the b typed after the saves never showed its box";
    std::ifstream in(victim);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(content == "the victim's own data\n")
        << "the victim's file now holds " << content.size() << " bytes; " << swapped << " files swapped";
    EXPECT_GT(swapped.load(), 0) << "the swapper never acted";
    EXPECT_EQ(quitWithQ(program), 0);
    unlink(victim.c_str());
}

} // namespace

namespace {

// Whether every writer of the pipe has closed it within timeoutMs (what was written is
// read meanwhile): a box's process that outlives the program holds its standard error.
bool pipeClosedWithin(int fd, int timeoutMs, std::string &text) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) != 1) return false;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) return false;
        text.append(buf, (size_t)n);
    }
}

// A viewable top-level window titled "Error", or 0.
Window shownErrorBox(Display *display) {
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && found == 0; i++) {
        XWindowAttributes a;
        XTextProperty name{};
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
            XGetWMName(display, children[i], &name) && name.value != nullptr &&
            std::string((const char *)name.value, name.nitems) == "Error")
            found = children[i];
        if (name.value) XFree(name.value);
    }
    if (children) XFree(children);
    return found;
}

// The program, started with its standard error into a pipe of the test's.
struct PipedProgram {
    pid_t pid = -1;
    int err = -1;
    explicit PipedProgram(const std::function<void()> &setup) {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ends[0]);
            dup2(ends[1], 2);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            setpgid(0, 0);
            setup();
            execl(BW_PROGRAM, BW_PROGRAM, (char *)nullptr);
            _exit(127);
        }
        close(ends[1]);
        err = ends[0];
    }
    // The exit status (128 + signal), or -1 when still running after timeoutMs.
    int waitExit(int timeoutMs) {
        for (int waited = 0; waited <= timeoutMs; waited += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    ~PipedProgram() {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (err >= 0) close(err);
    }
};

} // namespace

// A window manager that has stopped answering takes every window's mapping and never
// maps it, so the "Error" box never reaches the screen: the program gives up on it, says
// it on standard error, and ends with status 1, leaving no box's process behind.
TEST_F(Hostile, AnErrorBoxThatNeverAppearsIsGivenUpOn) {
    if (kSanitizersReserveAddressSpace)
        GTEST_SKIP() << "the sanitizers reserve the address space that this test limits";
    OwnXServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    Display *manager = XOpenDisplay(server.display.c_str());
    ASSERT_NE(manager, nullptr);
    std::unique_ptr<Display, int (*)(Display *)> closer(manager, XCloseDisplay);
    XSelectInput(manager, DefaultRootWindow(manager), SubstructureRedirectMask);
    XSync(manager, False);
    PipedProgram program([&] {
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("BW_TEST_LIMIT_MS", "2000", 1); // each box given up on after 2 s, not 5 s
        limitForNoWindowThread();
    });
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.waitExit(30000), 1) << "two boxes, each given up on";
    std::string errors;
    EXPECT_TRUE(pipeClosedWithin(program.err, 5000, errors)) << "a box's process outlived the program";
    EXPECT_EQ(errors, "blotterwhimsey: Cannot open the window: cannot start the window thread: "
                      "Resource temporarily unavailable.\n" + std::string(kNoWindow));
}

// The program killed while its "Error" box is on the screen (as a test harness or a user
// ends it): the box goes with it.
TEST_F(Hostile, TheErrorBoxEndsWithTheProgram) {
    if (kSanitizersReserveAddressSpace)
        GTEST_SKIP() << "the sanitizers reserve the address space that this test limits";
    OwnXServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    Display *display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    std::unique_ptr<Display, int (*)(Display *)> closer(display, XCloseDisplay);
    PipedProgram program([&] {
        setenv("DISPLAY", server.display.c_str(), 1);
        limitForNoWindowThread();
    });
    ASSERT_GT(program.pid, 0);
    Window box = 0;
    for (int waited = 0; waited < 10000 && !(box = shownErrorBox(display)); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(box, 0u) << "no box titled \"Error\" (are the X server's core fonts installed?)";
    kill(program.pid, SIGKILL); // the program alone, not its process group
    EXPECT_EQ(program.waitExit(5000), 128 + SIGKILL);
    std::string errors;
    EXPECT_TRUE(pipeClosedWithin(program.err, 5000, errors)) << "the box's process outlived the program";
    bool gone = false;
    for (int waited = 0; waited < 5000 && !(gone = shownErrorBox(display) == 0); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gone) << "the box is still on the screen";
}

// Short of memory at its start, the program opens its window or ends with a message and
// status 1; it never ends by a signal, such as an abort inside a library that did not
// check an allocation. The limits run from where the window thread cannot be made to
// where the window opens; a box it shows, or the window, is answered as a user would.
TEST_F(Hostile, AStartShortOfMemoryEndsWithAMessageNeverASignal) {
    if (kSanitizersReserveAddressSpace)
        GTEST_SKIP() << "the sanitizers reserve the address space that this test limits";
    OwnXServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; }); // a window gone while looked at
    Display *display = XOpenDisplay(server.display.c_str());
    ASSERT_NE(display, nullptr);
    std::unique_ptr<Display, int (*)(Display *)> closer(display, XCloseDisplay);
    const auto answer = [&](Window window, const char *key) {
        runCommand("DISPLAY=" + server.display + " xdotool windowfocus --sync " +
                   std::to_string(window) + " key " + key);
    };
    // One start at `megabytes`: how it ended, and whether a box or the window showed.
    struct Start {
        int status = -1;
        bool boxShown = false, windowShown = false;
        std::string errors;
    };
    const auto startWith = [&](long megabytes) {
        Start start;
        PipedProgram program([&] {
            setenv("DISPLAY", server.display.c_str(), 1);
            const rlimit space{(rlim_t)megabytes << 20, (rlim_t)megabytes << 20};
            setrlimit(RLIMIT_AS, &space);
        });
        if (program.pid <= 0) return start;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (start.status == -1 && Clock::now() < end) {
            start.status = program.waitExit(20);
            if (start.status != -1) break;
            if (const Window box = shownErrorBox(display)) {
                start.boxShown = true;
                answer(box, "Return");
            } else if (!start.windowShown) {
                if (const Window window = waitForWindowTitled(display, "Blotterwhimsey", 20)) {
                    start.windowShown = true;
                    answer(window, "Escape"); // ends it even among keys it drops
                }
            }
        }
        pipeClosedWithin(program.err, 5000, start.errors);
        return start;
    };
    for (long megabytes = 28; megabytes <= 48; megabytes++) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB of address space");
        const Start start = startWith(megabytes);
        ASSERT_NE(start.status, -1) << "still running; it wrote: " << start.errors;
        if (start.status == 0) {
            EXPECT_TRUE(start.windowShown) << "it ended with 0 without a window";
        } else {
            EXPECT_EQ(start.status, 1) << "it ended by a signal or with another status; it wrote: "
                                       << start.errors;
            EXPECT_TRUE(start.boxShown || !start.errors.empty()) << "it ended with 1 and no word";
        }
    }
}

// An authority file that is a device without end (/dev/zero): the X libraries would read
// it for ever; the program names it at once instead of giving up on the display later.
TEST_F(Hostile, AnEndlessAuthorityFileIsNamedAsTheCause) {
    OwnXServer server({"-screen", "0", "800x600x24"});
    ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
    PipedProgram program([&] {
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("XAUTHORITY", "/dev/zero", 1);
    });
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(program.waitExit(20000), 1);
    std::string errors;
    EXPECT_TRUE(pipeClosedWithin(program.err, 5000, errors));
    EXPECT_EQ(errors, "blotterwhimsey: Cannot open the window: XAUTHORITY names /dev/zero, which is "
                      "a device, not a file of X authorizations.\n" + std::string(kNoWindow));
}
