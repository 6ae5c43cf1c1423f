// Starting SDL's video and making the SDL backend's window: on X11 the display is
// checked first, so that one that cannot be used is named with its reason; the window
// goes on the screen that DISPLAY names, at the desktop's scale, and is shown through
// SDL's window surface or, where SDL cannot draw into the screen's pixel format,
// through the Xlib presenter.
#pragma once

#include "core/backend.h"

#include <SDL.h>

#include <string>

// Whether SDL_VIDEODRIVER names a video driver.
bool videoDriverChosen(void);
// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY; always where
// SDL finds the display itself).
bool videoDisplayExists(void);
// Whether a message box may be tried: a display is named, it has not refused us, and
// the driver asked for is no invisible one.
bool videoBoxCanShow(void);
// The display did not answer in time: no message box tries it again, and standard
// error is given back if a check of the display holds it.
void videoGiveUpDisplay(void);
// SDL's reason for the last failure. SDL keeps its text in memory of its own, and has
// none (a null pointer) when that memory could not be had.
std::string videoSdlError(void);

enum VideoStart { VIDEO_STARTED, VIDEO_FAILED, VIDEO_TIMED_OUT, VIDEO_NOT_TRIED };
// Opens SDL's video, on X11 after checking the display, so that a display that cannot
// be used is named with its reason in `error`, and SDL tries no other driver
// meanwhile. When `bounded`, the check waits for the X server only within the start's
// time limit, and the video is not tried where such a check cannot be run.
VideoStart videoStart(bool bounded, std::string &error);
// The window's scale on the display that it opens on (SDL's first: the named screen):
// GDK_SCALE where the user sets it, else the X resources' Xft.dpi, as far as the
// canvas still fits between the window's corner and the work area's edges.
int videoWindowScale(const BackendWindowParams &params);
// The window, shown, on the X screen that DISPLAY names; null with SDL's reason. SDL
// puts a window on the first of its displays whose area holds the window's position,
// and separate X screens all start at (0, 0); so elsewhere the window is made on each
// display in turn until it lands on the named screen.
SDL_Window *videoCreateWindow(const BackendWindowParams &params, const std::string &title);
// Whether the window can be drawn: through SDL's window surface, else through Xlib,
// in the window's visual or, where that cannot show the 16 colours exactly, in a new
// window of a visual that can (`window` is then that one). False with the reason:
// "out of memory." when SDL had none for the surface, and Xlib's path is not tried.
bool videoStartPresenting(SDL_Window *&window, const BackendWindowParams &params,
                          const std::string &title, std::string &error);
