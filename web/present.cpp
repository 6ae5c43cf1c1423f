// The web build's presents, for the page that times them against putImageData of a
// ready ImageData (web/present.html, driven by web/bench.mjs): the program's canvas on a
// real <canvas>, and the calls the page makes between its clock readings.
#include "bgi.h"
#include "bgitest.h"
#include "shape.h"
#include "shell.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

// Opens the window as the program does (banner, viewport); 0, or -1 when it cannot.
extern "C" EMSCRIPTEN_KEEPALIVE int presentOpen(void) {
    srand(11);
    return setUpCanvas() < 0 ? -1 : 0;
}

// Draws one random shape as D adds each, and writes the changed rectangle since the last
// present into `rect` (x0, y0, x1, y1; x0 > x1 when nothing changed).
extern "C" EMSCRIPTEN_KEEPALIVE void presentShape(int32_t *rect) {
    Shape s;
    shapeInitRandom(&s);
    drawShape(s);
    const Rect r = bgiDamage();
    rect[0] = (int32_t)r.x0, rect[1] = (int32_t)r.y0, rect[2] = (int32_t)r.x1, rect[3] = (int32_t)r.y1;
}

// Marks the whole frame as changed without changing a pixel: the same colour written
// back at two opposite corners widens the changed rectangle to all of the canvas.
extern "C" EMSCRIPTEN_KEEPALIVE void presentMarkWhole(void) {
    setviewport(0, 0, 799, 599, 1);
    putpixel(0, 0, getpixel(0, 0));
    putpixel(799, 599, getpixel(799, 599));
    setviewport(0, 30, 799, 599, 1);
}

// Puts what changed on the canvas: the present that the program makes when it yields.
extern "C" EMSCRIPTEN_KEEPALIVE void presentSync(void) { bgiSync(); }

// The picture's colour numbers, 800x600, for the page's ready ImageData.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t *presentPixels(void) { return bgiCanvas().pixels.data(); }
