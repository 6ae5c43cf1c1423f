// The filled ellipse's geometry in exact integer arithmetic, and its half-widths row by
// row, for the drawing core's ellipse primitives.
#pragma once

#include "draw/compat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The filled ellipse with radii rx, ry (both >= 0): the points (dx, dy) from its centre
// with (dx/(rx+1/2))^2 + (dy/(ry+1/2))^2 <= 1. Scaled by 4(rx+1/2)^2(ry+1/2)^2 this is
// (2dx)^2(2ry+1)^2 + (2dy)^2(2rx+1)^2 <= ((2rx+1)(2ry+1))^2, and as the right side is an
// odd square, 4h(h+1)+1 with h = 2 rx ry + rx + ry, it comes to u^2 + v^2 <= h(h+1) with
// u = dx(2ry+1), v = dy(2rx+1). For |dx| <= rx and |dy| <= ry each of u, v and h fits
// in 64 bits; below kSmallRadius for both radii the squares and their sum do too, and a
// half-width fits in 16 bits.
constexpr int64_t kSmallRadius = 1 << 14;

struct EllipseShape {
    int64_t rx, ry;
    uint64_t a, b, h; // 2rx+1, 2ry+1, 2 rx ry + rx + ry
    bool small;

    EllipseShape(int64_t rx_, int64_t ry_)
        : rx(rx_), ry(ry_), a(2 * (uint64_t)rx_ + 1), b(2 * (uint64_t)ry_ + 1),
          h(2 * (uint64_t)rx_ * (uint64_t)ry_ + (uint64_t)rx_ + (uint64_t)ry_),
          small(rx_ < kSmallRadius && ry_ < kSmallRadius) {}

    // (dx, dy) lies in the filled ellipse; dx, dy >= 0.
    bool contains(int64_t dx, int64_t dy) const {
        if (dx > rx || dy > ry) return false;
        const uint64_t u = (uint64_t)dx * b, v = (uint64_t)dy * a;
        if (small) return u * u + v * v <= h * (h + 1);
        const bw::U128 uu = bw::mulWide(u, u), limit = bw::mulWide(h, h + 1);
        return bw::lessEqual(uu, limit) && bw::lessEqual(bw::mulWide(v, v), bw::subtract(limit, uu));
    }

    // The largest dx with (dx, dy) inside, -1 for a row outside the figure; dy >= 0.
    int64_t halfWidth(int64_t dy) const {
        if (dy > ry) return -1;
        // Within a pixel or two for every int radius; the loops make it exact.
        const double rest = (double)(b - 2 * (uint64_t)dy) * (double)(b + 2 * (uint64_t)dy);
        const double estimate = (double)a / 2 * std::sqrt(rest) / (double)b;
        int64_t w = std::clamp((int64_t)estimate, int64_t(0), rx);
        while (w < rx && contains(w + 1, dy)) w++;
        while (w > 0 && !contains(w, dy)) w--;
        return w;
    }

    // For a small figure: the first row distance k from which the half-width is at most
    // x (x >= -1), ry + 1 when there is none; that is, from which (x + 1, k) lies outside.
    int64_t firstRowWithin(int64_t x) const {
        if (x >= rx) return 0;
        if (x < 0) return ry + 1;
        const uint64_t u = (uint64_t)(x + 1) * b, limit = h * (h + 1);
        if (u * u > limit) return 0;
        const uint64_t room = limit - u * u; // (x + 1, k) is inside while (k a)^2 <= room
        uint64_t k = (uint64_t)(std::sqrt((double)room) / (double)a);
        while (k > 0 && k * a * k * a > room) k--;
        while ((k + 1) * a * (k + 1) * a <= room) k++;
        return std::min<int64_t>((int64_t)k + 1, ry + 1);
    }

    // For a small figure: the first row distance k from which the outline's inner end,
    // lo(k) = min(w(k + 1) + 1, w(k)), is at most x (x >= 0): where w(k) <= x, or
    // w(k + 1) <= x - 1. `within` is firstRowWithin(x), which the caller has at hand.
    int64_t firstRowReaching(int64_t x, int64_t within) const {
        return std::max<int64_t>(0, std::min(firstRowWithin(x - 1) - 1, within));
    }
};

// Half-widths of a small figure (both radii below kSmallRadius), w(k) for k = 0 to ry and
// -1 at ry + 1, from a table made once per pair of radii and kept.
const int16_t *cachedHalfWidths(const EllipseShape &e);

// Half-widths of an ellipse too large for a table, exactly, row by row; the last two are
// remembered, as a row needs its own and the next row out's, which the row before it
// has asked for.
struct ExactHalfWidths {
    const EllipseShape &e;
    int64_t keys[2] = {-1, -1};
    int64_t values[2] = {0, 0};
    int next = 0;

    int64_t operator()(int64_t k) {
        for (int i = 0; i < 2; i++)
            if (keys[i] == k) return values[i];
        const int64_t w = e.halfWidth(k);
        keys[next] = k;
        values[next] = w;
        next ^= 1;
        return w;
    }
};
