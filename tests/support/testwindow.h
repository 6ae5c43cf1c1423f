// Test helpers: a graphics window that needs no display, and keys typed into it.
#pragma once

#include "bgi.h"

// Opens the 800x600 layer window where no display is needed: SDL's dummy driver, or
// the offscreen canvas on backends that cannot open a window here (the browser's,
// under Node); gives whether it opened.
bool openDummyWindow();
// Opens the canvas as the program does (setUpCanvas, where a window can be opened here),
// banner and viewport included; returns the window number.
int openProgramCanvas();

// Keys that type no character.
enum TestKey { TEST_KEY_ESCAPE, TEST_KEY_F8 };

// Puts the characters into the key queue as if typed into the window (the SDL backend:
// as the window system's text events, through the window thread).
void injectText(const char *utf8);
// Puts the codes of a key press into the key queue, through the backend's translation.
void injectKey(TestKey key);
// Types `text` into the window after `ms` milliseconds while the test goes on: from a
// thread of its own, or on a backend without threads from a timer that fires while the
// layer's delay yields. finishTyping waits until everything asked so far was typed.
void typeLater(int ms, const char *text);
void typeKeyLater(int ms, TestKey key);
void finishTyping();

// Returns once every key injected so far has reached the key queue: the window has
// handled the events that came before (elsewhere injecting is immediate).
void waitForInjectedKeys();
// Waits up to timeoutMs until the key queue holds a code; returns whether it does.
// Reads the queue through kbhit only, so nothing is taken out.
bool waitForQueuedKeys(int timeoutMs);
// Takes every waiting code out of the queue.
void drainKeys();
// How many pixels of the program's 800x570 drawing area are not black.
int drawingAreaNotBlack();

#include <gtest/gtest.h>

// A suite on one window for all its tests; each test starts on a cleared surface with
// the given viewport, white pens and an empty key queue.
class OpenWindowTest : public ::testing::Test {
protected:
    // No assertion here: googletest reports the tests of a suite whose set-up failed
    // as skipped, so each test checks that the window opened instead.
    static void SetUpTestSuite() { windowOpened = openDummyWindow(); }
    static void TearDownTestSuite() { closegraph(); }
    void SetUp() override { resetWindow(0, 0); }
    // Viewport from (left, top) to the surface's far corner, clipping on; fails the test
    // when the suite's window did not open.
    static void resetWindow(int left, int top);
    static inline bool windowOpened = false;
};

#ifdef BW_TEST_SDL
#include <SDL.h>

// SDL events as the window system delivers them.
SDL_Event textEvent(const char *utf8);
SDL_Event keyDownEvent(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                       Uint16 mod = KMOD_NONE);
// Queues an SDL key press.
void injectKeyDown(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                   Uint16 mod = KMOD_NONE);
#endif
