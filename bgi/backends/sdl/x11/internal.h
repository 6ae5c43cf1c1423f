// What the files of the SDL backend's X11 part share among themselves; the rest of the
// backend uses x11.h alone.
#pragma once

#include "backends/sdl/x11/x11.h"

#include <SDL_syswm.h> // before Xlib: it brings in the X headers it was built with
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>

// The value of DISPLAY, "" when it is not set.
std::string x11DisplayName();
// The screen number that DISPLAY names after its last dot, 0 if none.
int x11NamedScreen();
// False, with the reason, when the X authority file is a device that gives data without
// end (/dev/zero, a terminal): the X libraries would read it for ever before they ask
// the server anything. An empty device (/dev/null) or any other file is left to them.
bool x11AuthorityReadable(std::string &error);
// SDL's description of the window: false when it is no X11 window.
bool x11WindowInfo(SDL_Window *window, SDL_SysWMinfo &info);
// The value of a window's text property, or "" (the reply is asked for at once, read later).
std::string x11PropertyText(xcb_connection_t *c, xcb_get_property_cookie_t cookie);
bool x11HostIsLsbFirst();
// Allocates the 16 colours for a window of attributes `a`, their pixels in `pixels` and
// the colour map they are in (0: none, the visual's masks give them) in `map`. False,
// with the reason in `error` and nothing allocated, when the screen cannot show them
// exactly.
bool x11AllocateColours(Display *display, Window window, const XWindowAttributes &a,
                        unsigned long pixels[16], Colormap &map, std::string &error);
