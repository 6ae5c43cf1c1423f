// Extensions of the graphics layer for tests, benchmarks and fuzzers.
#pragma once

#include "draw/raster.h"

#include <vector>

// Opens a canvas with no window: drawing works as with a window and getpixel reads it
// back, nothing is shown, and no key ever comes. closegraph ends it.
// Returns 0, or -1 for a size out of range or when a window is open already.
int bgiInitOffscreen(int width, int height);
// Returns once everything drawn so far is on the screen (at once without a window).
void bgiSync(void);
// The same, and returns only once the window has handled every event that reached it
// before the call (keys put in its queue included).
void bgiSyncEvents(void);
// The rectangle (window coordinates) that drawing changed since the last present; empty
// when nothing did. Drawing thread.
Rect bgiDamage(void);
// From now on every run of pixels written is also appended to `into`; null stops it.
void bgiRecordSpans(std::vector<Span> *into);
// The canvas, for reading on the drawing thread between drawing calls.
const Canvas &bgiCanvas(void);
