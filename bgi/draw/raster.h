// Drawing core of the graphics layer: a framebuffer of BGI colour numbers with a
// viewport, clipping and the outline and filled primitives. No window system in here.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// An inclusive rectangle in window coordinates; empty when x0 > x1 or y0 > y1.
struct Rect {
    int64_t x0, y0, x1, y1;
};

inline Rect rectIntersection(const Rect &a, const Rect &b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
            a.y1 < b.y1 ? a.y1 : b.y1};
}

inline bool rectIsEmpty(const Rect &r) { return r.x0 > r.x1 || r.y0 > r.y1; }

// One written run of pixels: row y, columns x0 to x1 inclusive (window coordinates).
struct Span {
    int32_t y, x0, x1;
};

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // row-major colour numbers 0..15
    Rect view{};                 // the viewport, window coordinates, inclusive
    bool clip = true;            // clip to the viewport (always clipped to the surface)
    uint8_t color = 15;          // outlines and text
    uint8_t fillColor = 15;      // inside of filled figures
    uint8_t background = 0;
    // When set, every run of pixels written is also appended here (for measuring).
    std::vector<Span> *record = nullptr;
};

// The whole surface, window coordinates.
inline Rect canvasSurface(const Canvas &c) {
    return {0, 0, (int64_t)c.width - 1, (int64_t)c.height - 1};
}

// A fresh surface of width x height, black, viewport = whole surface, white pens.
void canvasReset(Canvas &c, int width, int height);
// Sets the viewport from window coordinates, ordering the corners.
void canvasSetViewport(Canvas &c, int left, int top, int right, int bottom, bool clip);
// The rectangle that drawing may touch: the viewport (when clipping) within the surface.
// Inline, so that every drawing call has it in registers rather than in a returned copy.
inline Rect canvasClipRect(const Canvas &c) {
    return c.clip ? rectIntersection(c.view, canvasSurface(c)) : canvasSurface(c);
}

// Sixteen bytes of v from p.
inline void rasterStore16(uint8_t *p, uint64_t v) { memcpy(p, &v, 8), memcpy(p + 8, &v, 8); }

// Stores n >= 1 pixels of one colour from p. A run of up to 64 pixels, as nearly all of
// an outline's and many of a small figure's are, takes two to four overlapping stores
// instead of a call to memset, which costs more than such a run's bytes.
inline void rasterStoreRun(uint8_t *p, size_t n, uint8_t color) {
    if (n > 64) {
        memset(p, color, n);
        return;
    }
    const uint64_t v = color * 0x0101010101010101u;
    if (n >= 32) {
        rasterStore16(p, v), rasterStore16(p + 16, v);
        rasterStore16(p + n - 32, v), rasterStore16(p + n - 16, v);
    } else if (n >= 16) {
        rasterStore16(p, v), rasterStore16(p + n - 16, v);
    } else if (n >= 8) {
        memcpy(p, &v, 8), memcpy(p + n - 8, &v, 8);
    } else if (n >= 4) {
        const uint32_t x = (uint32_t)v;
        memcpy(p, &x, 4), memcpy(p + n - 4, &x, 4);
    } else {
        p[0] = color, p[n / 2] = color, p[n - 1] = color;
    }
}

// Primitives take viewport coordinates; any int values are accepted. Their cost is
// bounded by the part that lies inside the clip rectangle.
void rasterClearViewport(Canvas &c);
// Outline of the rectangle with corners (left, top) and (right, bottom), both inclusive.
void rasterRectangle(Canvas &c, int left, int top, int right, int bottom);
// Straight line from (x0, y0) to (x1, y1), both ends inclusive.
void rasterLine(Canvas &c, int x0, int y0, int x1, int y1);
// Closed polygon through n points (xy pairs): inside (even-odd) in the fill colour,
// then the border in the drawing colour. Fewer than 2 points draw nothing.
void rasterFillPoly(Canvas &c, int n, const int *xy);
// Ellipse outline centred on (x, y); angles in degrees, counter-clockwise from east.
// A sweep of 360 or more draws the complete, closed outline.
void rasterEllipse(Canvas &c, int x, int y, int startAngle, int endAngle, int rx, int ry);
// Filled ellipse: inside in the fill colour, border exactly as rasterEllipse draws it.
void rasterFillEllipse(Canvas &c, int x, int y, int rx, int ry);
// Colour at a viewport point, ignoring clipping; 0 outside the surface.
int rasterGetPixel(const Canvas &c, int x, int y);
// Sets one pixel (viewport coordinates), clipped.
void rasterPutPixel(Canvas &c, int64_t x, int64_t y, uint8_t color);

// Half-width of the filled ellipse with radii rx, ry (both >= 0) in the row dy rows
// from its centre: the largest dx for which (dx/(rx+1/2))^2 + (dy/(ry+1/2))^2 <= 1;
// -1 for a row outside it. Exact for every int radius.
int64_t ellipseHalfWidth(int64_t rx, int64_t ry, int64_t dy);
