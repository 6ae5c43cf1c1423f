// Starting SDL's video and making the window; see video.h.
#include "backends/sdl/video.h"

#include "backends/sdl/x11/x11.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Set when the display refused us: a message box would only try it again (and have the
// X libraries print their own reason a second time).
std::atomic<bool> displayUnusable{false};

bool envSet(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && *value != '\0';
}

bool headlessDriver(const char *name) {
    return name != nullptr && (strcmp(name, "dummy") == 0 || strcmp(name, "offscreen") == 0);
}

// The display checked; when `bounded`, only once the server has answered a connection
// of our own within the start's time limit.
X11Check checkDisplay(bool bounded, std::string &error) {
    if (bounded) return x11CheckDisplayWithin(coreWaitLimitMs(kCoreWindowStartLimitMs), error);
    return x11CheckDisplay(error) ? X11_CHECK_PASSED : X11_CHECK_FAILED;
}

// The desktop's scale: GDK_SCALE where the user sets it, else the X resources' Xft.dpi.
double desktopScale() {
    if (const char *gdk = getenv("GDK_SCALE")) {
        char *end = nullptr;
        const long scale = strtol(gdk, &end, 10);
        if (end != gdk && *end == '\0' && scale >= 1 && scale <= kCoreMaxScale) return (double)scale;
    }
    return x11InUse() ? x11XftScale() : 1.0;
}

} // namespace

bool videoDriverChosen(void) { return envSet("SDL_VIDEODRIVER"); }

bool videoDisplayExists(void) {
#if defined(__linux__) || defined(__FreeBSD__)
    return envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

bool videoBoxCanShow(void) {
    return videoDisplayExists() && !displayUnusable && !headlessDriver(getenv("SDL_VIDEODRIVER"));
}

void videoGiveUpDisplay(void) {
    displayUnusable = true;
    x11RestoreStandardError();
}

std::string videoSdlError(void) {
    const char *text = SDL_GetError();
    return text != nullptr ? text : "out of memory.";
}

VideoStart videoStart(bool bounded, std::string &error) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (x11InUse()) {
        switch (checkDisplay(bounded, error)) {
        case X11_CHECK_PASSED: break;
        case X11_CHECK_NOT_RUN: return VIDEO_NOT_TRIED;
        case X11_CHECK_TIMED_OUT: displayUnusable = true; return VIDEO_TIMED_OUT;
        case X11_CHECK_FAILED: displayUnusable = true; return VIDEO_FAILED;
        }
        x11PrepareVideo();
        x11HandleErrors();
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    x11EndCheck(); // SDL has its own connection now, or none
    if (!started) {
        error = videoSdlError();
        std::string gone; // the display may have gone meanwhile
        const X11Check check = x11InUse() ? checkDisplay(bounded, gone) : X11_CHECK_NOT_RUN;
        if (check == X11_CHECK_FAILED || check == X11_CHECK_TIMED_OUT) {
            displayUnusable = true;
            error = gone;
        }
        x11EndCheck();
        return VIDEO_FAILED;
    }
    // SDL falls back to an invisible driver when no display answers; that is no window.
    if (!videoDriverChosen() && headlessDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no display is available.";
        return VIDEO_FAILED;
    }
    return VIDEO_STARTED;
}

int videoWindowScale(const BackendWindowParams &params) {
    const double desktop = desktopScale();
    if (desktop < 2) return 1; // the work area, a request to the server, cannot matter
    SDL_Rect work;
    if (SDL_GetDisplayUsableBounds(0, &work) != 0) return 1;
    // The position stays in the screen's own pixels: the room is what it leaves.
    return coreWindowScale(desktop, work.x + work.w - params.left, work.y + work.h - params.top,
                           params.width, params.height);
}

SDL_Window *videoCreateWindow(const BackendWindowParams &params, const std::string &title) {
    SDL_Window *window = SDL_CreateWindow(title.c_str(), params.left, params.top, params.width,
                                          params.height, SDL_WINDOW_HIDDEN);
    for (int display = 0; window != nullptr && !x11OnNamedScreen(window); display++) {
        SDL_DestroyWindow(window);
        if (display == SDL_GetNumVideoDisplays()) {
            SDL_SetError("SDL knows no display on the X screen that DISPLAY names");
            return nullptr;
        }
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED_DISPLAY(display),
                                  SDL_WINDOWPOS_UNDEFINED_DISPLAY(display), params.width,
                                  params.height, SDL_WINDOW_HIDDEN);
        if (window != nullptr) SDL_SetWindowPosition(window, params.left, params.top);
    }
    if (window != nullptr) SDL_ShowWindow(window);
    return window;
}

// Whether the window can be drawn: through SDL's window surface, else through Xlib,
// in the window's visual or, where that cannot show the 16 colours exactly, in a new
// window of a visual that can.
bool videoStartPresenting(SDL_Window *&window, const BackendWindowParams &params,
                     const std::string &title, std::string &error) {
    if (SDL_GetWindowSurface(window) != nullptr) {
        std::string note;
        if (!x11ExactColours(window, note)) coreMessage(note.c_str());
        return true;
    }
    error = videoSdlError();
    // Without memory for SDL's surface, Xlib's path (whose library does not check all its
    // allocations) is no way out either: the window cannot open.
    if (error == "Out of memory") {
        error = "out of memory.";
        return false;
    }
    if (!x11InUse()) return false;
    if (x11PresenterStart(window, error)) return true;
    if (!x11ChooseExactVisual(window)) return false;
    SDL_DestroyWindow(window);
    window = videoCreateWindow(params, title);
    if (window == nullptr) {
        error = videoSdlError();
        return false;
    }
    return x11PresenterStart(window, error);
}
