// Drawing core: spans, lines, polygons and ellipses over a framebuffer of colour
// numbers. Every primitive clips once against the clip rectangle and then writes whole
// spans, so its cost follows the visible area, never the size of the figure.
#include "raster.h"

#include "compat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void canvasReset(Canvas &c, int width, int height) {
    c.width = std::max(width, 1);
    c.height = std::max(height, 1);
    c.pixels.assign((size_t)c.width * c.height, 0);
    c.view = {0, 0, c.width - 1, c.height - 1};
    c.clip = true;
    c.color = 15;
    c.fillColor = 15;
    c.background = 0;
}

void canvasSetViewport(Canvas &c, int left, int top, int right, int bottom, bool clip) {
    c.view = {std::min(left, right), std::min(top, bottom), std::max(left, right),
              std::max(top, bottom)};
    c.clip = clip;
}

static Rect intersect(Rect a, Rect b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
            std::min(a.y1, b.y1)};
}

static Rect surfaceRect(const Canvas &c) { return {0, 0, c.width - 1, c.height - 1}; }

Rect canvasClipRect(const Canvas &c) {
    return c.clip ? intersect(c.view, surfaceRect(c)) : surfaceRect(c);
}

static uint8_t *row(Canvas &c, int64_t y) { return c.pixels.data() + (size_t)y * c.width; }

// Kept out of the drawing loops: only measuring tools record spans.
BW_COLD static void recordSpan(Canvas &c, int64_t y, int64_t x0, int64_t x1) {
    c.record->push_back({(int32_t)y, (int32_t)x0, (int32_t)x1});
}

// Where a primitive writes: copied into locals once, because every byte stored through
// the framebuffer pointer could otherwise alias the canvas and force reloads.
struct Pen {
    uint8_t *base;
    int64_t stride;
    Rect clip;
    std::vector<Span> *record;
};

static Pen penFor(Canvas &c, const Rect &clip) {
    return {c.pixels.data(), c.width, clip, c.record};
}

BW_ALWAYS_INLINE static inline void spanAt(Canvas &c, const Pen &pen, int64_t y,
                                                  int64_t xa, int64_t xb, uint8_t color) {
    if (y < pen.clip.y0 || y > pen.clip.y1) return;
    if (xa > xb) std::swap(xa, xb);
    xa = std::max(xa, pen.clip.x0);
    xb = std::min(xb, pen.clip.x1);
    if (xa > xb) return;
    uint8_t *p = pen.base + y * pen.stride + xa;
    const size_t n = (size_t)(xb - xa + 1);
    if (n <= 8) { // outlines are mostly runs this short: cheaper than a call
        for (size_t i = 0; i < n; i++) p[i] = color;
    } else {
        memset(p, color, n);
    }
    if (pen.record) recordSpan(c, y, xa, xb);
}

static void spanIn(Canvas &c, const Rect &clip, int64_t y, int64_t xa, int64_t xb,
                   uint8_t color) {
    spanAt(c, penFor(c, clip), y, xa, xb, color);
}

static void pixelIn(Canvas &c, const Rect &clip, int64_t x, int64_t y, uint8_t color) {
    if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) return;
    row(c, y)[x] = color;
    if (c.record) recordSpan(c, y, x, x);
}

void rasterPutPixel(Canvas &c, int64_t x, int64_t y, uint8_t color) {
    pixelIn(c, canvasClipRect(c), x + c.view.x0, y + c.view.y0, color);
}

static void columnIn(Canvas &c, const Rect &clip, int64_t x, int64_t ya, int64_t yb,
                     uint8_t color) {
    if (x < clip.x0 || x > clip.x1) return;
    if (ya > yb) std::swap(ya, yb);
    ya = std::max(ya, clip.y0);
    yb = std::min(yb, clip.y1);
    for (int64_t y = ya; y <= yb; y++) row(c, y)[x] = color;
    if (c.record)
        for (int64_t y = ya; y <= yb; y++) recordSpan(c, y, x, x);
}

void rasterClearViewport(Canvas &c) {
    Rect r = intersect(c.view, surfaceRect(c));
    for (int64_t y = r.y0; y <= r.y1; y++) spanIn(c, r, y, r.x0, r.x1, c.background);
}

void rasterRectangle(Canvas &c, int left, int top, int right, int bottom) {
    const Rect clip = canvasClipRect(c);
    const int64_t l = std::min(left, right) + c.view.x0, r = std::max(left, right) + c.view.x0;
    const int64_t t = std::min(top, bottom) + c.view.y0, b = std::max(top, bottom) + c.view.y0;
    spanIn(c, clip, t, l, r, c.color);
    spanIn(c, clip, b, l, r, c.color);
    columnIn(c, clip, l, t, b, c.color);
    columnIn(c, clip, r, t, b, c.color);
}

static uint64_t magnitude(int64_t v) { return v < 0 ? 0 - (uint64_t)v : (uint64_t)v; }

// a * b / d rounded to nearest, halves away from zero, computed exactly; d != 0 and the
// quotient fits in 64 bits.
static int64_t roundDivProduct(int64_t a, int64_t b, int64_t d) {
    const uint64_t ua = magnitude(a), ub = magnitude(b), ud = magnitude(d);
    uint64_t q, r;
    if (ua <= UINT32_MAX && ub <= UINT32_MAX) {
        q = ua * ub / ud;
        r = ua * ub % ud;
    } else {
        q = bw::divWide(bw::mulWide(ua, ub), ud, r);
    }
    if (r >= ud - r) q++; // the remainder is at least half the divisor
    const bool negative = ((a < 0) != (b < 0)) != (d < 0);
    return negative ? -(int64_t)q : (int64_t)q;
}

// A line in window coordinates. One pixel per column (or per row, for steep lines),
// computed directly, so only the columns inside the clip rectangle are visited.
static void lineIn(Canvas &c, const Rect &clip, int64_t x0, int64_t y0, int64_t x1,
                   int64_t y1, uint8_t color) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    if (dy == 0) return spanIn(c, clip, y0, x0, x1, color);
    if (dx == 0) return columnIn(c, clip, x0, y0, y1, color);
    if (std::abs(dx) >= std::abs(dy)) {
        const int64_t from = std::max(std::min(x0, x1), clip.x0);
        const int64_t to = std::min(std::max(x0, x1), clip.x1);
        for (int64_t x = from; x <= to; x++)
            pixelIn(c, clip, x, y0 + roundDivProduct(x - x0, dy, dx), color);
    } else {
        const int64_t from = std::max(std::min(y0, y1), clip.y0);
        const int64_t to = std::min(std::max(y0, y1), clip.y1);
        for (int64_t y = from; y <= to; y++)
            pixelIn(c, clip, x0 + roundDivProduct(y - y0, dx, dy), y, color);
    }
}

void rasterLine(Canvas &c, int x0, int y0, int x1, int y1) {
    lineIn(c, canvasClipRect(c), x0 + c.view.x0, y0 + c.view.y0, x1 + c.view.x0,
           y1 + c.view.y0, c.color);
}

// An axis-parallel rectangle given as four corners in order, as the shapes' boxes are.
static bool isUprightRectangle(int n, const int64_t *px, const int64_t *py) {
    if (n != 4) return false;
    const bool firstHorizontal = py[0] == py[1];
    for (int i = 0; i < 4; i++) {
        const int j = (i + 1) % 4;
        const bool horizontal = (i % 2 == 0) == firstHorizontal;
        if (horizontal ? py[i] != py[j] : px[i] != px[j]) return false;
    }
    return true;
}

void rasterFillPoly(Canvas &c, int n, const int *xy) {
    if (n < 2 || xy == nullptr) return; // no figure to draw
    const Rect clip = canvasClipRect(c);
    // Reused between calls, so that drawing allocates nothing once warmed up.
    static thread_local std::vector<int64_t> px, py, cross;
    px.resize(n);
    py.resize(n);
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (int i = 0; i < n; i++) {
        px[i] = xy[2 * i] + c.view.x0;
        py[i] = xy[2 * i + 1] + c.view.y0;
        top = std::min(top, py[i]);
        bottom = std::max(bottom, py[i]);
    }
    const int64_t from = std::max(top, clip.y0), to = std::min(bottom, clip.y1);
    if (isUprightRectangle(n, px.data(), py.data())) {
        // Same pixels as the general fill below, without its per-row edge walk.
        const int64_t left = std::min(px[0], px[2]), right = std::max(px[0], px[2]);
        for (int64_t y = from; y < std::min(bottom, to + 1); y++)
            spanIn(c, clip, y, left, right, c.fillColor);
    } else {
        // Inside: even-odd spans between edge crossings; an edge covers the rows from
        // its upper end up to, not including, its lower end, so shared vertices count once.
        for (int64_t y = from; n >= 3 && y <= to; y++) {
            cross.clear();
            for (int i = 0; i < n; i++) {
                const int j = (i + 1) % n;
                const int64_t ya = std::min(py[i], py[j]), yb = std::max(py[i], py[j]);
                if (y < ya || y >= yb) continue;
                const int64_t x = px[i] == px[j]
                                      ? px[i]
                                      : px[i] + roundDivProduct(y - py[i], px[j] - px[i],
                                                                py[j] - py[i]);
                cross.push_back(x);
            }
            std::sort(cross.begin(), cross.end());
            for (size_t k = 0; k + 1 < cross.size(); k += 2)
                spanIn(c, clip, y, cross[k], cross[k + 1], c.fillColor);
        }
    }
    for (int i = 0; i < n; i++) {
        const int j = (i + 1) % n;
        lineIn(c, clip, px[i], py[i], px[j], py[j], c.color);
    }
}

namespace {

// The filled ellipse with radii rx, ry (both >= 0): the points (dx, dy) from its centre
// with (dx/(rx+1/2))^2 + (dy/(ry+1/2))^2 <= 1. Scaled by 4(rx+1/2)^2(ry+1/2)^2 this is
// (2dx)^2(2ry+1)^2 + (2dy)^2(2rx+1)^2 <= ((2rx+1)(2ry+1))^2, and as the right side is an
// odd square, 4h(h+1)+1 with h = 2 rx ry + rx + ry, it comes to u^2 + v^2 <= h(h+1) with
// u = dx(2ry+1), v = dy(2rx+1). For |dx| <= rx and |dy| <= ry each of u, v and h fits
// in 64 bits; below 2^14 for both radii the squares and their sum do too.
struct EllipseShape {
    int64_t rx, ry;
    uint64_t a, b, h; // 2rx+1, 2ry+1, 2 rx ry + rx + ry
    bool small;

    EllipseShape(int64_t rx_, int64_t ry_)
        : rx(rx_), ry(ry_), a(2 * (uint64_t)rx_ + 1), b(2 * (uint64_t)ry_ + 1),
          h(2 * (uint64_t)rx_ * (uint64_t)ry_ + (uint64_t)rx_ + (uint64_t)ry_),
          small(rx_ < 16384 && ry_ < 16384) {}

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
};

bool ellipseContains(int64_t rx, int64_t ry, int64_t dx, int64_t dy) {
    return EllipseShape(rx, ry).contains(std::abs(dx), std::abs(dy));
}

} // namespace

int64_t ellipseHalfWidth(int64_t rx, int64_t ry, int64_t dy) {
    return EllipseShape(rx, ry).halfWidth(std::abs(dy));
}

namespace {

// Half-widths of one ellipse by distance k from its centre row: exact ones on demand,
// and for the program's sizes the 64-bit inside test that the row walk steps with.
struct HalfWidths {
    int64_t rx, ry;
    bool small;
    EllipseShape shape;
    int64_t keys[2] = {-1, -1};
    int64_t values[2] = {0, 0};
    int next = 0;

    HalfWidths(int64_t rx_, int64_t ry_) : rx(rx_), ry(ry_), shape(rx_, ry_) { small = shape.small; }

    bool inside(int64_t dx, int64_t k) const { return shape.contains(dx, k); }

    // The half-width at k, computed exactly; the last two are remembered, as callers
    // ask for k and k + 1 together.
    int64_t at(int64_t k) {
        for (int i = 0; i < 2; i++)
            if (keys[i] == k) return values[i];
        const int64_t w = shape.halfWidth(k);
        keys[next] = k;
        values[next] = w;
        next ^= 1;
        return w;
    }
};

// Which pixels of an outline a sweep of angles keeps.
struct Arc {
    bool full;
    double start, sweep; // degrees, start in [0, 360), sweep in [0, 360)

    bool keeps(int64_t dx, int64_t dy) const {
        if (full) return true;
        double angle = std::atan2((double)-dy, (double)dx) * 180.0 / bw::kPi;
        double from = std::fmod(angle - start + 720.0, 360.0);
        return from <= sweep;
    }
};

Arc makeArc(int startAngle, int endAngle) {
    const int64_t sweep = (int64_t)endAngle - startAngle;
    if (sweep >= 360 || sweep <= -360) return {true, 0, 0};
    const double start = (double)(((int64_t)startAngle % 360 + 360) % 360);
    return {false, start, (double)((sweep % 360 + 360) % 360)};
}

// Distances from c to the nearest and the farthest point of the interval [a0, a1].
int64_t nearestDistance(int64_t a0, int64_t a1, int64_t c) {
    return c < a0 ? a0 - c : c > a1 ? c - a1 : 0;
}
int64_t farthestDistance(int64_t a0, int64_t a1, int64_t c) {
    return std::max(std::abs(a0 - c), std::abs(a1 - c));
}

// Visits each row of the ellipse from row `from` to row `to`, in no fixed order, with
// its half-width w there and the outline's inner end on the right side, lo: the outline
// covers dx from lo to w and from -w to -lo. It reaches inwards to one past the next
// row out, so the outline is closed.
template <typename RowFn>
BW_ALWAYS_INLINE inline void forEachEllipseRow(HalfWidths &widths, int64_t cy, int64_t from,
                                                     int64_t to, RowFn fn) {
    if (from > to) return;
    if (!widths.small) {
        for (int64_t y = from; y <= to; y++) {
            const int64_t k = std::abs(y - cy);
            const int64_t w = widths.at(k);
            const int64_t outer = k + 1 > widths.ry ? -1 : widths.at(k + 1);
            fn(y, w, std::min(outer + 1, w));
        }
        return;
    }
    // Rows cy - k and cy + k share their half-widths: k walks from the farthest visible
    // distance in to the nearest, one step of the half-width serving both rows.
    const int64_t kMin = nearestDistance(from, to, cy);
    int64_t k = farthestDistance(from, to, cy);
    int64_t w = ellipseHalfWidth(widths.rx, widths.ry, k);
    int64_t outer = k + 1 > widths.ry ? -1 : ellipseHalfWidth(widths.rx, widths.ry, k + 1);
    for (;;) {
        const int64_t lo = std::min(outer + 1, w);
        const int64_t up = cy - k, down = cy + k;
        if (up >= from && up <= to) fn(up, w, lo);
        if (k > 0 && down >= from && down <= to) fn(down, w, lo);
        if (--k < kMin) return;
        outer = w;
        while (w < widths.rx && widths.inside(w + 1, k)) w++;
    }
}

// Rows of the ellipse inside the clip rectangle.
void visibleRows(const Rect &clip, int64_t cy, int64_t ry, int64_t &from, int64_t &to) {
    from = std::max(cy - ry, clip.y0);
    to = std::min(cy + ry, clip.y1);
}

// Smallest k in [lo, hi] with pred(k), for pred false then true as k grows; hi + 1
// when there is none.
template <typename Pred> int64_t firstTrue(int64_t lo, int64_t hi, Pred pred) {
    int64_t end = hi + 1;
    while (lo < end) {
        const int64_t mid = lo + (end - lo) / 2;
        if (pred(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Up to two runs of rows, [from[i], to[i]].
struct RowBands {
    int64_t from[2], to[2];
    int count = 0;
    void add(int64_t f, int64_t t) {
        if (f <= t) from[count] = f, to[count] = t, count++;
    }
};

// The rows of [from, to] whose outline pixels can reach the clip columns, so that a
// huge outline costs only the rows where it shows. The outline at distance k from the
// centre row spans |dx| from lo(k) to w(k), both shrinking as k grows: it lies beyond
// the clip columns' far reach while lo(k) > maxDx, and has passed inside their nearest
// column once w(k) < minDx. Rows above the centre and rows below give one band each.
RowBands outlineRows(HalfWidths &widths, const Rect &clip, int64_t cx, int64_t cy,
                     int64_t from, int64_t to) {
    const int64_t maxDx = farthestDistance(clip.x0, clip.x1, cx);
    const int64_t minDx = nearestDistance(clip.x0, clip.x1, cx);
    auto lo = [&](int64_t k) {
        const int64_t w = widths.at(k);
        return k + 1 > widths.ry ? 0 : std::min(widths.at(k + 1) + 1, w);
    };
    const int64_t kMin = nearestDistance(from, to, cy);
    const int64_t kMax = farthestDistance(from, to, cy);
    const int64_t kFirst = firstTrue(kMin, kMax, [&](int64_t k) { return lo(k) <= maxDx; });
    const int64_t kLast = firstTrue(kMin, kMax, [&](int64_t k) { return widths.at(k) < minDx; }) - 1;
    RowBands bands;
    if (kFirst > kLast) return bands; // nothing of the outline shows
    bands.add(std::max(from, cy - kLast), std::min(to, cy - kFirst));
    bands.add(std::max(from, std::max(cy + kFirst, cy - kFirst + 1)), std::min(to, cy + kLast));
    return bands;
}

// Whether the whole clip rectangle lies outside the ellipse, or inside the hole that its
// outline leaves, settled by its nearest and farthest points. A point (dx, k) of the
// inside is no outline pixel when (dx + 1, k) and (dx, k + 1) are inside too; as the
// half-widths shrink with k, the farthest point being such a point settles every other.
bool outlineMisses(const HalfWidths &widths, const Rect &clip, int64_t cx, int64_t cy) {
    const int64_t rx = widths.rx, ry = widths.ry;
    if (!ellipseContains(rx, ry, nearestDistance(clip.x0, clip.x1, cx),
                         nearestDistance(clip.y0, clip.y1, cy)))
        return true;
    const int64_t dx = farthestDistance(clip.x0, clip.x1, cx);
    const int64_t k = farthestDistance(clip.y0, clip.y1, cy);
    return ellipseContains(rx, ry, dx + 1, k) && ellipseContains(rx, ry, dx, k + 1);
}

BW_ALWAYS_INLINE inline void outlineRow(Canvas &c, const Pen &pen, const Arc &arc,
                                              uint8_t color, int64_t cx, int64_t cy, int64_t y,
                                              int64_t w, int64_t lo) {
    if (arc.full) {
        if (lo == 0) return spanAt(c, pen, y, cx - w, cx + w, color);
        spanAt(c, pen, y, cx + lo, cx + w, color);
        spanAt(c, pen, y, cx - w, cx - lo, color);
        return;
    }
    // Partial arcs test each visible outline pixel's angle.
    auto part = [&](int64_t a, int64_t b) {
        for (int64_t x = std::max(a, pen.clip.x0); x <= std::min(b, pen.clip.x1); x++)
            if (arc.keeps(x - cx, y - cy)) spanAt(c, pen, y, x, x, color);
    };
    if (lo == 0) return part(cx - w, cx + w);
    part(cx + lo, cx + w);
    part(cx - w, cx - lo);
}

} // namespace

void rasterEllipse(Canvas &c, int x, int y, int startAngle, int endAngle, int rx, int ry) {
    const Rect clip = canvasClipRect(c);
    const Arc arc = makeArc(startAngle, endAngle);
    if (!arc.full && arc.sweep == 0 && (int64_t)endAngle == startAngle) return; // empty sweep
    const int64_t cx = x + c.view.x0, cy = y + c.view.y0;
    HalfWidths widths(std::abs((int64_t)rx), std::abs((int64_t)ry));
    int64_t from, to;
    visibleRows(clip, cy, widths.ry, from, to);
    if (from > to) return;
    // Pruning the rows pays off only for figures larger than the clip rectangle.
    const bool large = widths.rx > clip.x1 - clip.x0 || widths.ry > clip.y1 - clip.y0;
    RowBands bands;
    if (large) {
        if (outlineMisses(widths, clip, cx, cy)) return;
        bands = outlineRows(widths, clip, cx, cy, from, to);
    } else {
        bands.add(from, to);
    }
    const Pen pen = penFor(c, clip);
    const uint8_t color = c.color;
    for (int i = 0; i < bands.count; i++)
        forEachEllipseRow(widths, cy, bands.from[i], bands.to[i],
                          [&](int64_t row, int64_t w, int64_t lo) BW_ALWAYS_INLINE {
                              outlineRow(c, pen, arc, color, cx, cy, row, w, lo);
                          });
}

void rasterFillEllipse(Canvas &c, int x, int y, int rx, int ry) {
    const Rect clip = canvasClipRect(c);
    const Arc full{true, 0, 0};
    const int64_t cx = x + c.view.x0, cy = y + c.view.y0;
    HalfWidths widths(std::abs((int64_t)rx), std::abs((int64_t)ry));
    int64_t from, to;
    visibleRows(clip, cy, widths.ry, from, to);
    const Pen pen = penFor(c, clip);
    const uint8_t color = c.color, fill = c.fillColor;
    auto fillRow = [&](int64_t row, int64_t w, int64_t lo) BW_ALWAYS_INLINE {
        // The inside between the outline's two runs, so that no pixel is written twice.
        if (lo > 0) spanAt(c, pen, row, cx - lo + 1, cx + lo - 1, fill);
        outlineRow(c, pen, full, color, cx, cy, row, w, lo);
    };
    if (widths.small) return forEachEllipseRow(widths, cy, from, to, fillRow);
    // A figure larger than the clip rectangle: where the next row out still reaches past
    // every clip column, this row shows only inside, and one test settles it.
    const int64_t maxDx = farthestDistance(clip.x0, clip.x1, cx);
    for (int64_t y = from; y <= to; y++) {
        const int64_t k = std::abs(y - cy);
        if (k + 1 <= widths.ry && ellipseContains(widths.rx, widths.ry, maxDx + 1, k + 1))
            spanAt(c, pen, y, clip.x0, clip.x1, fill);
        else
            forEachEllipseRow(widths, cy, y, y, fillRow);
    }
}

int rasterGetPixel(const Canvas &c, int x, int y) {
    const int64_t wx = x + c.view.x0, wy = y + c.view.y0;
    if (wx < 0 || wy < 0 || wx >= c.width || wy >= c.height) return 0;
    return c.pixels[(size_t)wy * c.width + wx];
}
