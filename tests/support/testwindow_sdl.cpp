// Test helpers for the SDL backend: a window on SDL's dummy driver, keys injected as
// SDL events that the window thread translates.
#include "testwindow.h"

#include "bgi.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Must run before SDL starts its video, so both openers call it first. The last argument replaces
// a driver already set in the environment.
void useDummyDriver() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

} // namespace

bool openDummyWindow() {
    useDummyDriver();
    return initwindow(800, 600, "Blotterwhimsey test", 0, 0, false, true) == 0;
}

int openProgramCanvas() {
    useDummyDriver();
    return setUpCanvas();
}

SDL_Event textEvent(const char *utf8) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer holds. The zeroed event supplies the
    // terminator, and longer text is cut.
    strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return event;
}

SDL_Event keyDownEvent(SDL_Keycode key, SDL_Scancode scancode, Uint16 mod) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

// Sends the whole text as one event. SDL_PushEvent gives 1 only when the event was queued, not
// when it was filtered out or failed.
void injectText(const char *utf8) {
    SDL_Event event = textEvent(utf8);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void injectKeyDown(SDL_Keycode key, SDL_Scancode scancode, Uint16 mod) {
    SDL_Event event = keyDownEvent(key, scancode, mod);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void injectKey(TestKey key) { injectKeyDown(key == TEST_KEY_ESCAPE ? SDLK_ESCAPE : SDLK_F8); }
