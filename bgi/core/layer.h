// The graphics layer's state: one record shared by the drawing thread and the backend's
// window thread. Internal to bgi/; backends reach it only through backend.h.
#pragma once

#include "draw/raster.h"
#include "text/text.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

// Who owns what:
// - `lock` guards canvas.pixels (written by the drawing thread, converted by the
//   window thread's present), `damage` (widened by drawing, taken by a present) and
//   `keys` (filled by the window thread, emptied by the drawing thread). canvas.width and canvas.height change only while no window thread runs.
// - The rest of `canvas` (viewport, pens, record), `face`, `faceCharsize`, `faceNote`, `open` and
//   `windowless` belong to the drawing thread alone and take no lock: the window thread
//   never reads them. So setcolor and setfillstyle cost a store and wake nothing.
// - The atomics are read by the window thread without the lock.
struct Layer {
    std::mutex lock;
    std::condition_variable keyArrived; // notified under no lock after keys are added
    Canvas canvas;
    std::deque<unsigned char> keys;
    Rect damage{0, 0, -1, -1}; // window coordinates changed since the last present

    TextFace *face = nullptr; // null when no font could be loaded
    int faceCharsize = 0;     // the size `face` was loaded for; 0 before the first try
    std::string faceNote;     // what loading `face` had to say, until settextstyle says it
    bool open = false;        // a window (or an offscreen canvas) is there to draw on
    bool windowless = false;  // an offscreen canvas: no backend, nothing presented

    std::atomic<bool> closeEndsProcess{true};
    std::atomic<bool> presentPending{false}; // a present was asked and has not started
    std::atomic<uint32_t> lastDrawnMs{0};    // steady clock of the latest drawing call
};

// The one layer of the process. Never destroyed: the window thread may still run
// while the process exits.
Layer &layer();
