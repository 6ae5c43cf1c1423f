// Test helpers for the graphics layer on SDL's dummy driver.
#include "testwindow.h"

#include "bgi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

void openDummyWindow() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(initwindow(800, 600, "Blotterwhimsey test", 0, 0, false, true), 0);
}

SDL_Event textEvent(const char *utf8) {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_TEXTINPUT;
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

void injectText(const char *utf8) {
    SDL_Event event = textEvent(utf8);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void injectKeyDown(SDL_Keycode key, SDL_Scancode scancode, Uint16 mod) {
    SDL_Event event = keyDownEvent(key, scancode, mod);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

bool waitForQueuedKeys(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (kbhit()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kbhit() != 0;
}

void drainKeys() {
    while (kbhit()) getch();
}

int drawingAreaNotBlack() {
    int n = 0;
    for (int y = 0; y < 570; y++)
        for (int x = 0; x < 800; x++) n += getpixel(x, y) != BLACK;
    return n;
}
