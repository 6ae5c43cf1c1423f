// Test helpers: a graphics window on SDL's dummy driver and keys injected into it.
#pragma once

#include <SDL.h>

// Opens the 800x600 layer window on the dummy driver (no display needed); asserts
// that it opened.
void openDummyWindow();
// SDL events as the window system delivers them.
SDL_Event textEvent(const char *utf8);
SDL_Event keyDownEvent(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                       Uint16 mod = KMOD_NONE);
// Queues an SDL text event, as if the characters were typed into the window.
void injectText(const char *utf8);
// Queues an SDL key press.
void injectKeyDown(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                   Uint16 mod = KMOD_NONE);
// Waits up to timeoutMs until the key queue holds at least `count` codes; returns
// whether it does. Reads the queue through kbhit only, so nothing is taken out.
bool waitForQueuedKeys(int timeoutMs);
// Takes every waiting code out of the queue.
void drainKeys();
// How many pixels of the program's 800x570 drawing area are not black.
int drawingAreaNotBlack();
