// Presenting the canvas in the SDL backend's window, on the window thread alone: through
// SDL's window surface or, where SDL cannot draw into the screen's pixel format, through
// the Xlib presenter (x11/); the window's menu and the notice are drawn over a copy of
// the canvas while either is up, and the picture is shown whole once more when they go.
#pragma once

#include <SDL.h>

// Shows what drawing changed since the last present, or all of it when `whole` (the
// repaints that the window system asks for), each canvas pixel a square of `scale`
// screen pixels a side.
void presentWindow(SDL_Window *window, int scale, bool whole);
// Whether the last present showed something over the picture (the menu, the notice).
bool presentOverlayShown(void);
