// Test helpers that work alike on every backend.
#include "testwindow.h"

#include "bgi.h"
#include "bgitest.h"

#include <chrono>

void waitForInjectedKeys() { bgiSyncEvents(); }

bool waitForQueuedKeys(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (kbhit()) return true;
        delay(1); // lets a backend without a window thread take its events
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

void OpenWindowTest::resetWindow(int left, int top) {
    ASSERT_TRUE(windowOpened) << "the suite's window did not open";
    setviewport(left, top, getmaxx(), getmaxy(), 1);
    clearviewport();
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, WHITE);
    drainKeys();
}
