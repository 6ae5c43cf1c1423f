// The drawing core's run stores and its pen, shared by its primitives' files: where a
// primitive writes, the one clipped-run routine (runAt) and the stores it is built on.
#pragma once

#include "draw/compat.h"
#include "draw/raster.h"

#include <algorithm>
#include <cstring>
#include <vector>

static inline uint8_t *row(Canvas &c, int64_t y) { return c.pixels.data() + (size_t)y * c.width; }

// Kept out of the drawing loops: only measuring tools record spans.
BW_COLD inline void recordSpan(std::vector<Span> *record, int64_t y, int64_t x0, int64_t x1) {
    record->push_back({(int32_t)y, (int32_t)x0, (int32_t)x1});
}

// A colour in every byte, for stores of 2, 4, 8 or 16 pixels at a time.
struct Block {
    uint64_t v;
    explicit Block(uint8_t color) : v(color * 0x0101010101010101u) {}
    template <size_t n> BW_ALWAYS_INLINE void store(uint8_t *p) const {
        if constexpr (n == 16) {
            memcpy(p, &v, 8), memcpy(p + 8, &v, 8);
        } else if constexpr (n == 8) {
            memcpy(p, &v, 8);
        } else if constexpr (n == 4) {
            const uint32_t x = (uint32_t)v;
            memcpy(p, &x, 4);
        } else {
            static_assert(n == 2);
            const uint16_t x = (uint16_t)v;
            memcpy(p, &x, 2);
        }
    }
};

BW_ALWAYS_INLINE static inline void fillRun(uint8_t *p, size_t n, uint8_t color) {
    rasterStoreRun(p, n, color);
}

// n >= 1 pixels from p, for the runs of an outline, most often a pixel or two: its end
// pixels are stored whatever n is (one pixel twice when n is 1), so that those runs take
// one branch that rarely changes its way.
BW_ALWAYS_INLINE static inline void fillShortRun(uint8_t *p, size_t n, uint8_t color) {
    p[0] = color, p[n - 1] = color;
    if (n > 2) fillRun(p + 1, n - 2, color);
}

// Two runs of n >= 1 pixels, at p and at q.
BW_ALWAYS_INLINE static inline void fillRunPair(uint8_t *p, uint8_t *q, size_t n, uint8_t color) {
    const Block b(color);
    if (n == 1) {
        p[0] = color, q[0] = color;
    } else if (n < 4) {
        b.store<2>(p), b.store<2>(p + n - 2), b.store<2>(q), b.store<2>(q + n - 2);
    } else if (n < 8) {
        b.store<4>(p), b.store<4>(p + n - 4), b.store<4>(q), b.store<4>(q + n - 4);
    } else if (n < 16) {
        b.store<8>(p), b.store<8>(p + n - 8), b.store<8>(q), b.store<8>(q + n - 8);
    } else {
        fillRun(p, n, color), fillRun(q, n, color);
    }
}

// Where a primitive writes: copied into locals once, because every byte stored through
// the framebuffer pointer could otherwise alias the canvas and force reloads.
struct Pen {
    uint8_t *base;
    int64_t stride;
    Rect clip;
    std::vector<Span> *record;
};

static inline Pen penFor(Canvas &c, const Rect &clip) {
    return {c.pixels.data(), c.width, clip, c.record};
}

// Columns xa to xb (inclusive) of one visible row, clipped to the clip columns; kShort
// for the runs of an outline.
template <bool kShort = false>
BW_ALWAYS_INLINE static inline void runAt(const Pen &pen, int64_t y, int64_t xa, int64_t xb,
                                          uint8_t color) {
    xa = std::max(xa, pen.clip.x0);
    xb = std::min(xb, pen.clip.x1);
    if (xa > xb) return;
    uint8_t *p = pen.base + y * pen.stride + xa;
    if (kShort)
        fillShortRun(p, (size_t)(xb - xa + 1), color);
    else
        fillRun(p, (size_t)(xb - xa + 1), color);
    if (pen.record) recordSpan(pen.record, y, xa, xb);
}

BW_ALWAYS_INLINE static inline void spanAt(const Pen &pen, int64_t y, int64_t xa, int64_t xb,
                                           uint8_t color) {
    if (y < pen.clip.y0 || y > pen.clip.y1) return;
    if (xa > xb) std::swap(xa, xb);
    runAt(pen, y, xa, xb, color);
}
