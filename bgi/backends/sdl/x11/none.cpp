// The SDL backend's X11 part in a build without X11: nothing is done, and each result
// says so.
#include "backends/sdl/x11/x11.h"

// Fixed results stand in for the X11 part: checks of the display and window report no obstacle,
// X11's own waiting, presenting and visuals are declined, and only SDL's error box does real work.
bool x11InUse(void) { return false; }
void x11RestoreStandardError(void) {}
bool x11CheckDisplay(std::string &) { return true; }
X11Check x11CheckDisplayWithin(int, std::string &) { return X11_CHECK_NOT_RUN; }
void x11EndCheck(void) {}
void x11PrepareVideo(void) {}
void x11HandleErrors(void) {}
void x11HandleConnectionLoss(void) {}
void x11WindowOpened(SDL_Window *) {}
void x11CheckDestroyed(const SDL_Event &) {}
bool x11OnNamedScreen(SDL_Window *) { return true; }
bool x11WindowFramed(SDL_Window *) { return true; }
// Returns at once whatever the timeout, so the waiting is left to SDL.
bool x11WaitForInput(SDL_Window *, int, int) { return false; }
bool x11PresenterStart(SDL_Window *, std::string &) { return false; }
bool x11PresenterActive(void) { return false; }
// The area is empty because no canvas damage is taken here.
CoreArea x11Present(bool, int, const uint8_t *, int, int) { return {0, 0, 0, 0}; }
double x11XftScale(void) { return 1; }
void x11PresenterStop(void) {}
void x11WindowClosed(void) {}
bool x11ExactColours(SDL_Window *, std::string &) { return true; }
bool x11ChooseExactVisual(SDL_Window *) { return false; }
bool x11ShowErrorBox(const char *) { return false; }
bool x11ShowSdlErrorBox(const char *text, SDL_Window *window) {
    // SDL returns 0 on success and a negative number on failure.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, window) == 0;
}
