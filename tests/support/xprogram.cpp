// Test helpers: the real program in an X window.
#include "xprogram.h"

#include "core/backend.h"
#include "readall.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

// A lambda without captures converts to this plain function pointer, so a replacement must be
// captureless too. Program::key reports through it, while tryKey stays silent.
void (*xprogramFailure)(const std::string &what) = [](const std::string &what) {
    fprintf(stderr, "xprogram: %s\n", what.c_str());
};

// The setting belongs to the calling process, so this must run after fork, in the child. It
// survives a normal exec but is not inherited by further children, which is why the helpers also
// end whole groups. Linux counts the thread that forked as the parent, so that thread has to
// outlive the child.
void endWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

pid_t startInOwnGroup(const char *path, const char *launcher,
                      const std::function<void()> &inChild) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Done before exec, because the parent's own setpgid on the child fails once the child has
        // executed a new program. With both calls, the group exists whichever process runs first.
        setpgid(0, 0);
        endWithParent();
        // Whatever this sets up, such as descriptors, limits and environment, carries over into
        // the program through exec.
        if (inChild) inChild();
        if (launcher != nullptr)
            execl(launcher, launcher, path, (char *)nullptr);
        else
            execl(path, path, (char *)nullptr);
        // Reached only when exec failed; 127 is the shell's status for a command not found. _exit
        // skips the exit handlers and buffered output that the child copied from the test process.
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid); // also here, so that the group exists on return
    return pid;
}

void endGroup(pid_t leader) {
    // For kill, 0 means the caller's own group and -1 means every process it may signal, so a pid
    // that was never set must not get past this line.
    if (leader <= 0) return;
    kill(-leader, SIGKILL); // while the leader is unreaped its id names no other group
    // The leader is signalled by its own id as well, in case no group bears that id. The wait
    // below may block because SIGKILL cannot be caught or ignored.
    kill(leader, SIGKILL);
    waitpid(leader, nullptr, 0);
}

int runCommand(const std::string &command, int timeoutSeconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
        _exit(127);
    }
    if (pid < 0) return -1;
    setpgid(pid, pid);
    const auto end = Clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    // Polling with WNOHANG keeps the deadline in force; a plain waitpid would block for as long as
    // the command runs.
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            kill(-pid, SIGKILL); // what it left behind
            // A command that exits with 3 gives 3; one killed by SIGKILL, signal 9, gives 128 + 9
            // = 137, as a shell would report it.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    endGroup(pid);
    return -1;
}

// Collects the two reports independently: if the /proc directory or gdb cannot be opened, the text
// holds whatever the other one gave.
std::string stacksOf(pid_t pid) {
    std::string out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(tasks + "/" + entry->d_name + "/comm"), wchan(tasks + "/" + entry->d_name + "/wchan");
            std::string name, channel;
            std::getline(comm, name);
            std::getline(wchan, channel);
            out += "thread " + std::string(entry->d_name) + " (" + name + ") waits in " + channel + "\n";
        }
        closedir(dir);
    }
    // timeout sends SIGTERM after 30 s and SIGKILL 5 s later, so a stuck gdb cannot hang the test.
    // -nx skips gdb's init files, and 2>&1 puts a refusal to attach into the report.
    const std::string command = "timeout -k 5 30 gdb -q -batch -nx -p " + std::to_string(pid) +
                                " -ex 'thread apply all bt' 2>&1";
    if (FILE *gdb = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, gdb)) out += line;
        pclose(gdb);
    }
    return out;
}

namespace {

// Takes a pixel as 24-bit RGB and drops any higher bits before comparing. The first matching
// palette entry wins.
int paletteIndex(unsigned long rgb) {
    for (int i = 0; i < 16; i++)
        if (kBgiPalette[i] == (rgb & 0xFFFFFF)) return i;
    return -1;
}

} // namespace

void keepShot(const Picture &p, const std::string &name) {
    const char *folder = getenv("BW_SHOT_DIR");
    if (folder == nullptr || *folder == '\0' || p.size() != 800 * 600) return;
    const std::string ppm = std::string(folder) + "/" + name + ".ppm";
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6 800 600 255\n";
        for (int c : p) {
            const uint32_t rgb = c >= 0 && c < 16 ? kBgiPalette[c] : 0xFF00FF;
            out.put((char)(rgb >> 16)).put((char)(rgb >> 8)).put((char)rgb);
        }
    }
    runCommand("convert '" + ppm + "' '" + std::string(folder) + "/" + name + "'");
    unlink(ppm.c_str());
}

int noticePixels(const Picture &p, const Picture &without) {
    int n = 0;
    for (size_t i = 500 * 800; i < p.size() && i < without.size(); i++)
        n += p[i] == 7 && without[i] != 7;
    return n;
}

Picture waitForNotice(Program &program, const Picture &without, bool up) {
    const auto end = Clock::now() + std::chrono::milliseconds(up ? 10000 : kCoreNoticeMs + 5000);
    while (Clock::now() < end) {
        const Picture shown = program.capture();
        if ((noticePixels(shown, without) > 2000) == up) return shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

std::set<int> viewportColours(const Picture &p) {
    // Skips 800 * 30 = 24000 entries, so the picture must be at least that long. The markers -1
    // and -2 count as colours here: a failed capture gives the set {-2}.
    return std::set<int>(p.begin() + 800 * 30, p.end());
}

std::vector<unsigned long> windowPixels(Display *display, Window w, int width, int height) {
    std::vector<unsigned long> pixels;
    XImage *image = XGetImage(display, w, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.resize((size_t)width * height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) pixels[(size_t)y * width + x] = XGetPixel(image, x, y);
    XDestroyImage(image);
    return pixels;
}

bool pixelsAtScale(const std::vector<unsigned long> &pixels, int width, int height, int scale,
                   std::vector<unsigned long> &picture) {
    // The result is sized and zeroed before any check, so after a false return it holds zeros or a
    // partly filled picture and must not be used.
    picture.assign((size_t)width * height, 0);
    const size_t rowPixels = (size_t)width * scale;
    // Also turns away the empty vector that windowPixels gives on failure, before anything is
    // indexed.
    if (pixels.size() != rowPixels * height * scale) return false;
    for (size_t y = 0; y < (size_t)height * scale; y++)
        for (size_t x = 0; x < rowPixels; x++) {
            const unsigned long pixel = pixels[y * rowPixels + x];
            // Integer division maps a screen pixel to its square: at scale 2 and width 800, the
            // pixel x = 5, y = 3 belongs to picture entry 1 * 800 + 2.
            unsigned long &seen = picture[(y / scale) * width + x / scale];
            // Row by row, the top left pixel of a square comes before its others, so it sets the
            // colour that the rest are compared with.
            if (x % scale == 0 && y % scale == 0)
                seen = pixel;
            else if (seen != pixel)
                return false;
        }
    return true;
}

XServer startXServer(const char *screen) {
    return startXServer(std::vector<std::string>{"-screen", "0", screen});
}

XServer startXServer(const std::vector<std::string> &arguments) {
    XServer server;
    int ready[2];
    if (pipe(ready) != 0) return server;
    const std::string fd = std::to_string(ready[1]);
    std::vector<std::string> all = {"sh", BW_XVFB_SERVER, fd};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // a group of its own, with the keymap compiler it runs
        endWithParent();
        close(ready[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execv("/bin/sh", argv.data());
        _exit(127);
    }
    close(ready[1]);
    if (pid < 0) {
        close(ready[0]);
        return server;
    }
    setpgid(pid, pid);
    // The server writes its number and then the line's end, each by a write of its own,
    // and ends itself when the second fails: the pipe is read until the line is whole.
    // A loaded machine may take long to start it.
    std::string number;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos && Clock::now() < end) {
        pollfd p = {ready[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = read(ready[0], buf, sizeof buf);
        if (n <= 0) break; // the server ended before it was ready
        number.append(buf, (size_t)n);
    }
    close(ready[0]);
    server.pid = pid;
    if (number.find('\n') == std::string::npos || number[0] < '0' || number[0] > '9') {
        stopXServer(server);
        return server;
    }
    server.display = std::string(":").append(number, 0, number.find('\n'));
    return server;
}

void stopXServer(XServer &server) {
    // endGroup ignores a pid of -1, so stopping a server twice, or one that never started, does
    // nothing.
    endGroup(server.pid);
    server.pid = -1;
    server.display.clear();
}

namespace {

// Whether a window manager has announced itself on the display's root window.
bool managerAnnounced(Display *display) {
    // A manager that follows the EWMH convention sets this property on the root window. Reading an
    // absent property also returns Success, with no items, so the item count decides.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &items, &after,
                                          &data) == Success && items == 1;
    if (data) XFree(data);
    return found;
}

// Whether a window mapped now is put in a frame (reparented) within `timeoutMs`; the
// window is gone again on return.
bool framedOnceMapped(Display *display, int timeoutMs) {
    const Window root = DefaultRootWindow(display);
    const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display, probe);
    bool framed = false;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!framed && Clock::now() < end) {
        Window top, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, probe, &top, &parent, &children, &count)) framed = parent != root;
        if (children) XFree(children);
        if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return framed;
}

// Whether the manager takes new windows: openbox drops one mapped just after it has
// announced itself, so a new one is tried until one is framed, for 10 s at most.
bool managerTakesWindows(Display *display) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end)
        if (framedOnceMapped(display, 500)) return true;
    return false;
}

} // namespace

WindowManager startWindowManager(const std::string &display) {
    WindowManager manager;
    Display *x = XOpenDisplay(display.c_str());
    if (x == nullptr) return manager;
    manager.pid = fork();
    if (manager.pid == 0) {
        setpgid(0, 0);
        endWithParent();
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        setenv("DISPLAY", display.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", (char *)nullptr);
        _exit(127);
    }
    if (manager.pid > 0) setpgid(manager.pid, manager.pid); // also if the child has not yet
    bool announced = false;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (manager.pid > 0 && !announced && Clock::now() < end) {
        announced = managerAnnounced(x);
        if (!announced) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Announced is not yet managing: openbox drops a window mapped just after it
    // announces itself, so a window of ours is mapped until it is framed.
    const bool managing = announced && managerTakesWindows(x);
    XCloseDisplay(x);
    if (!managing) stopWindowManager(manager);
    return manager;
}

void stopWindowManager(WindowManager &manager) {
    if (manager.pid > 0) {
        kill(-manager.pid, SIGKILL);
        waitpid(manager.pid, nullptr, 0);
    }
    manager.pid = -1;
}

bool Program::start(const char *path, bool banner, const char *displayName) {
    // The window goes away when the program ends; reading it then is no failure.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    // A loaded X server now and then resets a new connection; a few tries ride that out.
    for (int tries = 0; tries < 5 && display == nullptr; tries++) {
        // No pause before the first try, so the five tries add at most 4 * 50 = 200 ms of waiting.
        if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display = XOpenDisplay(displayName);
    }
    if (display == nullptr) return false;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return false;
    started = Clock::now();
    // Capturing by reference works because the function runs in the child before startInOwnGroup
    // returns, while the pipes and arguments still exist in its copy of the stack.
    pid = startInOwnGroup(path, launcher, [&] {
        // Standard input from nowhere: a process group of its own must not read the
        // terminal (it would be stopped).
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (displayName != nullptr) setenv("DISPLAY", displayName, 1);
        // Runs after the redirections and DISPLAY, so a test's own setup can override any of them.
        if (inChild) inChild();
    });
    // While the parent held these write ends, reading the output to its end could never finish,
    // even with the program gone.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
    // findWindow must come first, since both waits read the window that it sets.
    return findWindow() && (banner ? waitForBanner() : waitViewable());
}

Program::~Program() {
    // Ends the program before its pipes and the display connection are closed.
    stop();
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
    if (display) XCloseDisplay(display);
}

void Program::releaseCapsLock() {
    // The mask selects the Caps Lock bit and the value 0 clears it, leaving other modifiers alone.
    // XSync waits until the server has handled this, so keys sent later over xdotool's own
    // connection find it done.
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
    XSync(display, False);
}

std::string Program::title() {
    char *name = nullptr;
    std::string t;
    if (XFetchName(display, window, &name) && name) t = name;
    if (name) XFree(name);
    return t;
}

Picture Program::capture() {
    XImage *image = XGetImage(display, window, 0, 0, 800, 600, AllPlanes, ZPixmap);
    // -2 marks a picture that could not be read, distinct from -1 for a pixel outside the palette.
    Picture p(800 * 600, -2);
    if (image == nullptr) return p;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) p[y * 800 + x] = paletteIndex(XGetPixel(image, x, y));
    XDestroyImage(image);
    return p;
}

std::string Program::captureRaw() {
    XImage *image = XGetImage(display, window, 0, 0, 800, 600, AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    // Copies whole rows with any padding, in the server's own pixel layout, so the bytes are meant
    // for comparing with another raw capture, not for looking up colours.
    std::string bytes(image->data, (size_t)image->bytes_per_line * image->height);
    XDestroyImage(image);
    return bytes;
}

bool Program::tryKey(const std::string &keys) {
    return runCommand(keyCommand(keys)) == 0;
}

std::string Program::keyCommand(const std::string &keys) const {
    // The focus is set first, and --sync waits for it, because the keys go to whichever window has
    // the focus. The keys are not quoted, so spaces separate several of them.
    return "xdotool windowfocus --sync " + std::to_string(window) + " key --delay 0 " + keys;
}

bool Program::key(const std::string &keys, int timeoutSeconds) {
    const std::string command = keyCommand(keys);
    const int status = runCommand(command, timeoutSeconds);
    if (status == 0) return true;
    const std::string shown = keys.size() <= 200 ? keys : keys.substr(0, 200) + "... (" +
                                                             std::to_string(keys.size()) + " bytes)";
    xprogramFailure("could not type \"" + shown + "\" (status " + std::to_string(status) +
                    ", -1: not typed within " + std::to_string(timeoutSeconds) + " s)");
    return false;
}

Picture Program::press(const std::string &keys) {
    const Picture before = capture();
    const Picture after = pressAndSettle(keys);
    if (after == before)
        xprogramFailure("\"" + keys + "\" left the picture as it was (the program " +
                        (alive() ? "runs on" : "has ended") + ")");
    return after;
}

Picture Program::pressAndSettle(const std::string &keys) {
    if (key(keys) && !keysTaken() && alive())
        xprogramFailure("the program did not take \"" + keys + "\" within 10 s:\n" + stacksOf(pid));
    return settled();
}

namespace {

// One thread of a process as /proc tells it: its state letter (R running or ready,
// S sleeping, ...), where it sleeps, and how often it has gone to sleep of itself.
struct ThreadState {
    pid_t id = 0;
    char state = 0;
    std::string waitChannel;
    unsigned long sleeps = 0;
};

std::string firstLine(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

ThreadState threadState(const std::string &task) {
    ThreadState t;
    t.id = (pid_t)atoi(task.c_str() + task.rfind('/') + 1);
    const std::string stat = firstLine(task + "/stat");
    const size_t close = stat.rfind(')'); // the name may hold spaces and parentheses
    if (close != std::string::npos && close + 2 < stat.size()) t.state = stat[close + 2];
    t.waitChannel = firstLine(task + "/wchan");
    std::ifstream status(task + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            t.sleeps = std::stoul(line.substr(line.find(':') + 1));
    return t;
}

// Every thread of `pid`, the main one (whose id is the process's) first.
std::vector<ThreadState> threadsOf(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::vector<ThreadState> threads = {threadState(tasks + "/" + std::to_string(pid))};
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.' && atoi(entry->d_name) != pid)
                threads.push_back(threadState(tasks + "/" + entry->d_name));
        closedir(dir);
    }
    return threads;
}

// Where the main thread sleeps in the key wait's pause (std::this_thread::sleep_for).
bool inTimedSleep(const std::string &waitChannel) {
    return waitChannel == "hrtimer_nanosleep" || waitChannel == "do_nanosleep" ||
           waitChannel == "clock_nanosleep";
}

// A channel that names nothing: the kernel keeps it to itself.
bool channelHidden(const std::string &waitChannel) {
    return waitChannel.empty() || waitChannel == "0";
}

} // namespace

bool everyThreadAsleep(pid_t pid, pid_t except) {
    for (const ThreadState &t : threadsOf(pid))
        if (t.id != except && (t.state == 'R' || t.state == 'D')) return false;
    return true;
}

bool Program::idle() {
    if (!alive()) return false;
    const std::vector<ThreadState> threads = threadsOf(pid);
    const ThreadState &main = threads.front();
    if (main.state != 'S') return false;
    // Under Wine, Sleep waits in select(); where the kernel hides the channel, any sleep.
    const bool knownSleep = inTimedSleep(main.waitChannel) ||
                            (launcher != nullptr && main.waitChannel == "do_select") ||
                            channelHidden(main.waitChannel);
    return knownSleep && everyThreadAsleep(pid);
}

bool Program::waitIdle(int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!idle()) {
        if (Clock::now() >= end || !alive()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

unsigned long Program::mainThreadSleeps() {
    return threadState("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid)).sleeps;
}

bool Program::keysTaken() {
    // The server has handled xdotool's keys once it answers us; it sent their events
    // before this answer, and an idle window thread has read them.
    XSync(display, False);
    const auto end = Clock::now() + std::chrono::seconds(10);
    if (!waitIdle(10000)) return false;
    const unsigned long sleeps = mainThreadSleeps();
    // One more pause of the key wait: the poll before it has found the keys, and their
    // commands ran before it.
    while (Clock::now() < end) {
        if (!alive()) return false;
        if (mainThreadSleeps() > sleeps && idle()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

template <class Read> auto Program::settledBy(Read read) -> decltype(read()) {
    auto now = read();
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end && alive()) {
        // Idle before and after the capture: no present ran or was pending meanwhile,
        // so a second capture that agrees shows the last present whole.
        if (!waitIdle((int)std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()))
            break;
        auto again = read();
        if (again == now && idle()) return now;
        now = std::move(again);
    }
    if (alive()) xprogramFailure("the picture did not settle within 10 s");
    return now;
}

Picture Program::settled() {
    return settledBy([this] { return capture(); });
}

std::vector<unsigned long> Program::settledPixels(int width, int height) {
    return settledBy([&] { return windowPixels(display, window, width, height); });
}

void Program::sendClose() {
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    // Format 32 means the data is passed as longs, the first naming the protocol and the second
    // the time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // No reply is awaited, so without the flush the event could stay in Xlib's output buffer.
    XFlush(display);
}

namespace {

// True once `pid` has ended; it stays unreaped (a zombie), so that its id, and that of
// its group, names no other process yet.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    // With WNOHANG, waitid returns 0 even when nothing has ended; si_pid then stays 0 from the
    // zeroed struct, so the pid comparison tells the two apart.
    return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Whether a process other than the leader is in the leader's group (from /proc).
bool groupHasOthers(pid_t leader) {
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (dirent *entry = readdir(proc)) {
        const pid_t other = (pid_t)atoi(entry->d_name);
        // atoi gives 0 for names that are not numbers, such as "self", which drops them here.
        if (other <= 0 || other == leader) continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid pgrp ...; the name may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        // A process that vanished since the directory was read leaves an empty line and is
        // skipped.
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0, group = 0;
        // For "42 (my prog) S 1 40 ..." this reads state S, parent 1 and group 40, which matches a
        // leader of 40.
        if (sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &group) == 3 &&
            group == leader)
            found = true;
    }
    closedir(proc);
    return found;
}

} // namespace

int Program::waitExit(int timeoutMs) {
    // Once a call has returned the exit status, pid is -1, so a second call gives -1 rather than
    // the status again.
    if (pid <= 0) return -1;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        if (hasEnded(pid)) {
            // The others must be looked for before the kill, which would end them, and before the
            // reap, which frees the leader's id.
            leftProcesses = groupHasOthers(pid);
            kill(-pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Leaves an ended program unreaped, so waitExit can still collect its status.
bool Program::alive() { return pid > 0 && !hasEnded(pid); }
// Reading to the end needs the program gone: one still running is killed first, with its
// group, so that a failed test never waits for it.
void Program::stop() {
    if (pid <= 0) return;
    endGroup(pid);
    pid = -1;
}

std::string Program::stdoutText() {
    stop();
    return readAll(outFd);
}

std::string Program::stderrText() {
    stop();
    return readAll(errFd);
}

// The window is on the screen, whatever it shows.
bool Program::waitViewable() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
            waitIdle(); // its first picture, unless it shows something else first (a box)
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// White pixels in the banner's band, rows 0 to 29: read alone, it takes a tenth of a
// whole capture, so that the banner's arrival is timed closely.
int Program::whiteInBanner() {
    XImage *image = XGetImage(display, window, 0, 0, 800, 30, AllPlanes, ZPixmap);
    // A failed read counts as no white, so waitForBanner just tries again.
    if (image == nullptr) return 0;
    int white = 0;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 800; x++) white += paletteIndex(XGetPixel(image, x, y)) == 15;
    XDestroyImage(image);
    return white;
}

// The window is mapped before the program writes its banner: wait for the text.
bool Program::waitForBanner() {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        if (whiteInBanner() > 500) {
            // Stamped before settled, which takes at least 120 ms and would distort the timing.
            bannerSeen = Clock::now();
            settled(); // the rest of the banner
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A window on the screen that is no menu or tooltip: Wine also gives the process's
// hidden helper windows and its popup menus the process's id.
bool Program::isShownTopLevel(Window w) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable &&
           !attributes.override_redirect;
}

// The windows at the top of the tree: the root's children and, under a window manager
// that puts each in a frame of its own, the frames' children.
static std::vector<Window> topLevelCandidates(Display *display) {
    std::vector<Window> found;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; i++) {
        found.push_back(children[i]);
        Window *inner = nullptr;
        unsigned innerCount = 0;
        // Looks just one level below the root's children. The root and parent results are
        // overwritten on each call and not used.
        if (XQueryTree(display, children[i], &root, &parent, &inner, &innerCount))
            found.insert(found.end(), inner, inner + innerCount);
        if (inner) XFree(inner);
    }
    if (children) XFree(children);
    return found;
}

bool Program::findWindow() {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        for (Window candidate : topLevelCandidates(display)) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            // Xlib hands over 32-bit properties as an array of longs, even where a long has 64
            // bits, so the value is read as an unsigned long.
            if (XGetWindowProperty(display, candidate, pidAtom, 0, 1, False, XA_CARDINAL, &type,
                                   &format, &items, &after, &data) == Success &&
                data != nullptr && items == 1 && *(unsigned long *)data == (unsigned long)pid &&
                isShownTopLevel(candidate))
                window = candidate;
            // Freed for each candidate, matching or not, before the early return. The first match
            // ends the search.
            if (data) XFree(data);
            if (window != 0) return true;
        }
        siginfo_t info{};
        if (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return false; // it ended without a window; waitExit gives its status

        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
