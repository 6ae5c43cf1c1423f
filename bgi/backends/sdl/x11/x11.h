// What the SDL backend does itself when SDL runs on X11 (the files of x11/): it names
// what is wrong with the display before SDL tries it, ends the process through the core
// on X errors and on a lost connection, puts the window on the screen that DISPLAY
// names, and presents through Xlib on screens whose pixel format SDL cannot draw into.
// A build without X11 takes none.cpp, where every function does nothing and says so by
// its result.
#pragma once

#include "core/backend.h"

#include <SDL.h>

#include <string>

// Whether the window will be an X11 one: DISPLAY is set and no other video driver was
// asked for with SDL_VIDEODRIVER.
bool x11InUse(void);
// Connects to the display that DISPLAY names: true, or false with the reason in
// `error`, naming the display (what the X libraries would print about it is taken into
// the reason instead). The connection stays open until x11EndCheck, so that the server
// has a client while SDL makes its own connection. Before SDL starts its video.
bool x11CheckDisplay(std::string &error);
enum X11Check { X11_CHECK_PASSED, X11_CHECK_FAILED, X11_CHECK_TIMED_OUT, X11_CHECK_NOT_RUN };
// x11CheckDisplay for a local display, once the server has answered a connection of our
// own within `limitMs` (libxcb waits without limit for a server that takes the
// connection and never answers): passed; failed or timed out with the reason in
// `error`; or not run, for a display without a local socket (over the network, where
// the name's lookup may wait too), which only a thread can give up on.
X11Check x11CheckDisplayWithin(int limitMs, std::string &error);
// Closes the connection that either check left open.
void x11EndCheck(void);
// Gives standard error back if a check of the display is stuck with it (for when
// backendOpen stops waiting for the window thread).
void x11RestoreStandardError(void);
// Hints for SDL's video on X11: no other driver, and the screen that DISPLAY names.
void x11PrepareVideo(void);
// From now on an X protocol error or a lost connection ends the process through
// coreEndProcess with one message (status 1); before x11WindowOpened that message says
// that the window could not be opened.
void x11HandleErrors(void);
// The lost connection's handling of x11HandleErrors again, after a library that set its
// own (GTK's, which ends the process with status 1 and no word); the library's handling
// of protocol errors, which it may expect, stays.
void x11HandleConnectionLoss(void);
// The window is open: errors name it. Also asks SDL for the X events that tell that
// another program destroyed it.
void x11WindowOpened(SDL_Window *window);
// The window is about to close: errors no longer name it.
void x11WindowClosed(void);
// Ends the process with a message when the event says that the window was destroyed.
void x11CheckDestroyed(const SDL_Event &event);
// Whether a window manager has put the window in a frame of its own (true when not
// X11): without one, SDL places a box for the window off its centre, by the window's
// position a second time, and partly off the screen.
bool x11WindowFramed(SDL_Window *window);
// Whether the window is on the X screen that DISPLAY names (true when not X11).
bool x11OnNamedScreen(SDL_Window *window);
// Waits, at most `timeoutMs` (-1: without limit), until SDL's connection to the window's
// X server has an event for it or `wakeFd` can be read; false at once when the window is
// no X11 one, which SDL waits for itself. Window thread, once SDL has taken its events.
bool x11WaitForInput(SDL_Window *window, int wakeFd, int timeoutMs);
// Where the window's visual translates colours through a writable table (DirectColor),
// sets the entries that SDL's pixels for the 16 colours select to their exact levels.
// False, with a note for the user, when the screen still cannot show them exactly (a
// TrueColor screen of 5 or 6 bits a channel).
bool x11ExactColours(SDL_Window *window, std::string &note);
// For a window whose visual cannot show the 16 colours exactly: has SDL make the next
// window in a visual of the same screen that can, and returns true; false when the
// screen has none.
bool x11ChooseExactVisual(SDL_Window *window);
// Presenting through Xlib, for a window whose surface SDL cannot make: allocates the 16
// colours exactly in the window's visual and makes an image of its size, in memory
// shared with the X server where it has MIT-SHM and can attach it. False with the
// precise reason when the screen cannot show them.
bool x11PresenterStart(SDL_Window *window, std::string &error);
bool x11PresenterActive(void);
// Shows what drawing changed since the last present in the window, or everything when
// `whole`, each canvas pixel a square of `scale` x `scale`; or, when `frame` is given,
// all of that picture (`width` x `height` colour numbers, a copy of the canvas with
// something drawn over it, the canvas's damage taken with it). Returns the canvas's area
// that it showed. Call corePresentStarted first.
CoreArea x11Present(bool whole, int scale, const uint8_t *frame, int width, int height);
// Lets go of what x11PresenterStart made. Before the window is destroyed.
void x11PresenterStop(void);
// The desktop's scale from Xft.dpi in the display's X resources (96 dpi is 1.0), as
// x11CheckDisplay read them: 1.0 when they say none.
double x11XftScale(void);
// Shows SDL's message box titled "Error" in a process of its own and returns once it is
// dismissed: true. False when none could be made, or when none was on the screen within
// a few seconds (SDL's box can wait for ever for a window that never appears); its
// process is ended then. The box's process also ends when the program ends. Only while
// SDL's video is not started: its process must not share SDL's X connection.
bool x11ShowErrorBox(const char *text);
// SDL's message box titled "Error" over `window` (or over none), shown by SDL itself
// while its video runs: true once dismissed. On X11 SDL shows it from a process that it
// forks; that process ends when the program does, by any signal or path.
bool x11ShowSdlErrorBox(const char *text, SDL_Window *window);
