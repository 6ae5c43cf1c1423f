// The window's own menu: "Save image as..." and printing the picture 2, 4.5 or 7 inches
// wide, opened with the right mouse button, the Menu key or Shift+F10 and driven with
// the mouse or the keyboard. While it is open it takes every key and click, so that
// nothing typed into it reaches the program. Window thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

enum PopupResult {
    POPUP_PASSED, // not the menu's: the window handles the event as usual
    POPUP_TAKEN,  // the menu's, nothing to show
    POPUP_CHANGED // the menu's, and the window must be presented again
};

// Posts `event` to the window thread from any thread and wakes it, as SDL's own push
// does not end the window thread's wait on the X connection; false when SDL's queue
// refused it. Implemented with the window (window.cpp).
bool windowPostEvent(SDL_Event &event);
// The part of the window that the screen shows, in canvas pixels; unchanged where the
// window system does not tell. Window thread (window.cpp).
void windowVisibleArea(int &left, int &top, int &width, int &height);

// Offers an event to the menu (also the dialogs' replies, which it posts itself).
PopupResult popupTakeEvent(const SDL_Event &event);
// After a POPUP_CHANGED present: carries out the entry chosen, if any. True when that
// opened the menu again (the choice of printer), to be presented once more.
bool popupRunPending(void);
// Prints the picture on `chosen` (null: CUPS's default), for backendPrintPicture: true
// with the printer's name in `printer` (empty when cancelled), else false with the
// reason. On the print thread, which may wait on the server for seconds.
bool popupPrintPicture(double widthInches, const char *chosen, std::string &printer,
                       std::string &error);
// Notes the picture's size (`width` x `height`, for laying the menu out, 0 when not yet
// known) and says whether the menu is open.
bool popupShownOver(int width, int height);
// Draws the layer's notice and the open menu, if any, over a copy of the picture about
// to be shown.
void popupDrawOver(std::vector<uint8_t> &frame, int width, int height);
