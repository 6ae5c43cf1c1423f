// The error box's process: SDL's message box shown by a child of its own, watched on a
// connection of ours until it is on the screen, and given up on when it never is; and
// SDL's own box, whose process (SDL forks one on X11) ends with the program.
#include "backends/sdl/x11/internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBoxAppearMs = 5000; // how long a box may take to be on the screen
constexpr int kBoxPollMs = 100;

// The children of each window, asked for together and read in order.
std::vector<xcb_window_t> childrenOf(xcb_connection_t *c, const std::vector<xcb_window_t> &parents) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    for (xcb_window_t w : parents) cookies.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> children;
    for (xcb_query_tree_cookie_t cookie : cookies) {
        xcb_query_tree_reply_t *reply = xcb_query_tree_reply(c, cookie, nullptr);
        if (reply == nullptr) continue;
        const xcb_window_t *first = xcb_query_tree_children(reply);
        children.insert(children.end(), first, first + xcb_query_tree_children_length(reply));
        free(reply);
    }
    return children;
}

// Whether one of the windows is viewable and called "Error".
bool anyShownError(xcb_connection_t *c, const std::vector<xcb_window_t> &windows, xcb_atom_t netName) {
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t name, netName;
    };
    std::vector<Asked> asked;
    for (xcb_window_t w : windows)
        asked.push_back({xcb_get_window_attributes(c, w),
                         xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 16),
                         xcb_get_property(c, 0, w, netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 16)});
    bool found = false;
    for (const Asked &a : asked) { // every reply is read, so that none is left queued
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(c, a.attributes, nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        const std::string name = x11PropertyText(c, a.name), net = x11PropertyText(c, a.netName);
        found = found || (viewable && (name == "Error" || net == "Error"));
    }
    return found;
}

// Whether a window called "Error" is on the screen: a top-level window, or one within a
// window manager's frame (two levels down at most).
bool errorBoxShown(xcb_connection_t *c, xcb_window_t root) {
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 12, "_NET_WM_NAME"), nullptr);
    const xcb_atom_t netName = atom ? atom->atom : (xcb_atom_t)XCB_ATOM_WM_NAME;
    free(atom);
    std::vector<xcb_window_t> level = childrenOf(c, {root});
    for (int depth = 0; depth < 3 && !level.empty(); depth++) {
        if (anyShownError(c, level, netName)) return true;
        level = childrenOf(c, level);
    }
    return false;
}

void endOwnGroup(int) { kill(0, SIGKILL); }

// The box's process: a process group of its own (SDL shows the box in a child of it),
// which ends as a whole when the program does.
[[noreturn]] void runBoxProcess(const char *text, pid_t program, int inheritedX) {
    close(inheritedX); // the program's connection, not this process's
    setpgid(0, 0);
    struct sigaction ending{};
    ending.sa_handler = endOwnGroup;
    sigaction(SIGTERM, &ending, nullptr);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != program) _exit(1); // the program ended before the line above
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr);
    _exit(shown == 0 ? 0 : 1);
}

// Waits for the box's process; gives up on it (and ends it) when no box was on the
// screen within kBoxAppearMs (coreWaitLimitMs). True when the box was shown and dismissed.
bool waitForBox(pid_t box, xcb_connection_t *watch, xcb_window_t root) {
    bool shown = false;
    for (int waited = 0;; waited += kBoxPollMs) {
        int status = 0;
        const pid_t ended = waitpid(box, &status, shown ? 0 : WNOHANG);
        if (ended == box) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (ended != 0 || shown) continue;
        shown = errorBoxShown(watch, root);
        if (shown) continue;
        if (waited >= coreWaitLimitMs(kBoxAppearMs)) {
            kill(-box, SIGKILL);
            while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        usleep(kBoxPollMs * 1000);
    }
}
// Set while this thread has SDL show a box; a process forked meanwhile is SDL's box's.
thread_local bool showingSdlBox = false;
pid_t boxProgram = 0;

// In a child just forked: SDL's box's process is killed when the thread that forked it
// ends, which is when the program ends (that thread waits for the box); a program that
// ended already, before the line that asks for it, is seen by the box's new parent.
void childOfBoxEndsWithProgram() {
    if (!showingSdlBox) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxProgram) _exit(1);
}
} // namespace

bool x11ShowSdlErrorBox(const char *text, SDL_Window *window) {
    static const int registered = pthread_atfork(nullptr, nullptr, childOfBoxEndsWithProgram);
    (void)registered;
    boxProgram = getpid();
    showingSdlBox = true;
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, window);
    showingSdlBox = false;
    return shown == 0;
}

bool x11ShowErrorBox(const char *text) {
    int screenNumber = x11NamedScreen();
    xcb_connection_t *watch = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(watch)) {
        xcb_disconnect(watch);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(watch));
    for (int i = 0; i < screenNumber && screens.rem > 0; i++) xcb_screen_next(&screens);
    const xcb_window_t root = screens.rem > 0 ? screens.data->root : 0;
    const pid_t program = getpid();
    const pid_t box = root ? fork() : -1;
    if (box == 0) runBoxProcess(text, program, xcb_get_file_descriptor(watch));
    bool dismissed = false;
    if (box > 0) {
        setpgid(box, box); // as the box's process does itself: whichever runs first
        dismissed = waitForBox(box, watch, root);
    }
    xcb_disconnect(watch);
    return dismissed;
}
