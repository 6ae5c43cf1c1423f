// Drawing core: spans, lines, polygons and ellipses over a framebuffer of colour
// numbers. Every primitive clips once against the clip rectangle and then writes whole
// spans, so its cost follows the visible area, never the size of the figure.
#include "draw/raster.h"

#include "draw/compat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <unordered_map>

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

static uint8_t *row(Canvas &c, int64_t y) { return c.pixels.data() + (size_t)y * c.width; }

// Kept out of the drawing loops: only measuring tools record spans.
BW_COLD static void recordSpan(std::vector<Span> *record, int64_t y, int64_t x0, int64_t x1) {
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

static Pen penFor(Canvas &c, const Rect &clip) {
    return {c.pixels.data(), c.width, clip, c.record};
}

// Columns xa to xb (inclusive) of one visible row, clipped to the clip columns; kShort
// for the runs of an outline.
template <typename Int, bool kShort = false>
BW_ALWAYS_INLINE static inline void runAt(const Pen &pen, int64_t y, Int xa, Int xb,
                                          uint8_t color) {
    xa = std::max(xa, (Int)pen.clip.x0);
    xb = std::min(xb, (Int)pen.clip.x1);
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

static void spanIn(Canvas &c, const Rect &clip, int64_t y, int64_t xa, int64_t xb,
                   uint8_t color) {
    spanAt(penFor(c, clip), y, xa, xb, color);
}

static void pixelIn(Canvas &c, const Rect &clip, int64_t x, int64_t y, uint8_t color) {
    if (x < clip.x0 || x > clip.x1 || y < clip.y0 || y > clip.y1) return;
    row(c, y)[x] = color;
    if (c.record) recordSpan(c.record, y, x, x);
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
        for (int64_t y = ya; y <= yb; y++) recordSpan(c.record, y, x, x);
}

void rasterClearViewport(Canvas &c) {
    Rect r = rectIntersection(c.view, canvasSurface(c));
    for (int64_t y = r.y0; y <= r.y1; y++) spanIn(c, r, y, r.x0, r.x1, c.background);
}

// Calls f(x, y, z) with the three flags as compile-time constants.
template <typename F> BW_ALWAYS_INLINE inline void withFlags(bool x, bool y, bool z, F &&f) {
    auto third = [&](auto a, auto b) BW_ALWAYS_INLINE {
        if (z)
            f(a, b, std::true_type{});
        else
            f(a, b, std::false_type{});
    };
    auto second = [&](auto a) BW_ALWAYS_INLINE {
        if (y)
            third(a, std::true_type{});
        else
            third(a, std::false_type{});
    };
    if (x)
        second(std::true_type{});
    else
        second(std::false_type{});
}

// The runs of a box's row between its top and bottom rows, for recording: the sides
// that show and the inside, clipped, when it is filled.
BW_COLD static void recordSideRow(std::vector<Span> *record, int64_t y, int64_t l, int64_t r,
                                  bool left, bool right, int64_t insideFrom, int64_t insideTo,
                                  bool inside) {
    if (left) recordSpan(record, y, l, l);
    if (inside) recordSpan(record, y, insideFrom, insideTo);
    if (right && r != l) recordSpan(record, y, r, r);
}

// The box from (l, t) to (r, b), window coordinates, l <= r, t <= b, one row at a time:
// its top and bottom rows and its two sides in the border colour, and, when `filled`,
// the inside between them.
static void boxIn(Canvas &c, const Rect &clip, int64_t l, int64_t t, int64_t r, int64_t b,
                  bool filled) {
    const Pen pen = penFor(c, clip);
    const uint8_t border = c.color, fill = c.fillColor;
    const int64_t from = std::max(t, clip.y0), to = std::min(b, clip.y1);
    const bool leftShows = l >= clip.x0 && l <= clip.x1, rightShows = r >= clip.x0 && r <= clip.x1;
    if (from > to) return;
    if (from == t) runAt(pen, t, l, r, border);
    // The rows between the top and the bottom: the same columns in each, clipped once.
    const int64_t insideFrom = std::max(l + 1, clip.x0), insideTo = std::min(r - 1, clip.x1);
    const bool inside = filled && insideFrom <= insideTo;
    const size_t insideLength = inside ? (size_t)(insideTo - insideFrom + 1) : 0;
    // One loop for each choice of the parts that show (each side, the inside), which
    // then takes no test per row.
    const int64_t sideFrom = std::max(from, t + 1), sideTo = std::min(to, b - 1);
    uint8_t *const first = pen.base + sideFrom * pen.stride;
    const int64_t stride = pen.stride;
    std::vector<Span> *const record = pen.record;
    withFlags(leftShows, rightShows, inside, [=](auto left, auto right, auto in) BW_ALWAYS_INLINE {
        std::vector<Span> *const into = record; // in a register: the stores could alias the closure
        uint8_t *p = first;
        for (int64_t y = sideFrom; y <= sideTo; y++, p += stride) {
            if constexpr (decltype(left)::value) p[l] = border;
            if constexpr (decltype(in)::value) fillRun(p + insideFrom, insideLength, fill);
            if constexpr (decltype(right)::value) p[r] = border;
            if (into) recordSideRow(into, y, l, r, left, right, insideFrom, insideTo, in);
        }
    });
    if (to == b && b != t) runAt(pen, b, l, r, border);
}

void rasterRectangle(Canvas &c, int left, int top, int right, int bottom) {
    const Rect clip = canvasClipRect(c);
    const int64_t l = std::min(left, right) + c.view.x0, r = std::max(left, right) + c.view.x0;
    const int64_t t = std::min(top, bottom) + c.view.y0, b = std::max(top, bottom) + c.view.y0;
    boxIn(c, clip, l, t, r, b, false);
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
    if (isUprightRectangle(n, px.data(), py.data())) {
        // The same pixels as the general fill and border below: the border's four sides
        // and the inside between them, one pass per row.
        return boxIn(c, clip, std::min(px[0], px[2]), top, std::max(px[0], px[2]), bottom, true);
    }
    // Inside: even-odd spans between edge crossings; an edge covers the rows from its
    // upper end up to, not including, its lower end, so shared vertices count once.
    const int64_t from = std::max(top, clip.y0), to = std::min(bottom, clip.y1);
    for (int64_t y = from; n >= 3 && y <= to; y++) {
        cross.clear();
        for (int i = 0; i < n; i++) {
            const int j = (i + 1) % n;
            const int64_t ya = std::min(py[i], py[j]), yb = std::max(py[i], py[j]);
            if (y < ya || y >= yb) continue;
            const int64_t x = px[i] == px[j] ? px[i]
                                             : px[i] + roundDivProduct(y - py[i], px[j] - px[i],
                                                                       py[j] - py[i]);
            cross.push_back(x);
        }
        std::sort(cross.begin(), cross.end());
        for (size_t k = 0; k + 1 < cross.size(); k += 2)
            spanIn(c, clip, y, cross[k], cross[k + 1], c.fillColor);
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

} // namespace

int64_t ellipseHalfWidth(int64_t rx, int64_t ry, int64_t dy) {
    return EllipseShape(rx, ry).halfWidth(std::abs(dy));
}

namespace {

// Half-widths of the program's ellipses, w(k) for k = 0 to ry and -1 at ry + 1, one table
// per pair of radii, made once: the program draws a few hundred distinct pairs, each
// many times. Only small figures have tables; their half-widths (below kSmallRadius)
// fit in 16 bits, which halves the tables' share of the processor's caches. Bounded:
// past kCacheEntries half-widths in all, the tables are made afresh.
constexpr size_t kCacheEntries = 1 << 22;

const int16_t *cachedHalfWidths(const EllipseShape &e) {
    static thread_local std::unordered_map<uint64_t, std::vector<int16_t>> tables;
    static thread_local size_t entries = 0;
    const uint64_t key = (uint64_t)e.rx << 32 | (uint64_t)e.ry;
    const auto found = tables.find(key);
    if (found != tables.end()) return found->second.data();
    if (entries + e.ry + 2 > kCacheEntries) tables.clear(), entries = 0;
    std::vector<int16_t> &w = tables[key];
    w.resize(e.ry + 2);
    entries += w.size();
    // From the top row in: the half-width only grows towards the centre row.
    w[e.ry + 1] = -1;
    int64_t width = e.halfWidth(e.ry);
    for (int64_t k = e.ry; k >= 0; k--) {
        while (width < e.rx && e.contains(width + 1, k)) width++;
        w[k] = (int16_t)width;
    }
    return w.data();
}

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

// Visits the rows of the ellipse from `from` to `to`, top to bottom, with the half-width
// w there and the outline's inner end lo: the outline covers dx from lo to w and from
// -w to -lo. It reaches inwards to one past the next row out, so the outline is closed.
// widthAt(k) is the half-width k rows from the centre row, -1 at ry + 1.
template <typename Int, typename WidthAt, typename RowFn>
BW_ALWAYS_INLINE inline void forEachEllipseRow(int64_t cy, int64_t from, int64_t to,
                                               WidthAt &&widthAt, RowFn &&fn) {
    auto visit = [&](int64_t y, int64_t k) BW_ALWAYS_INLINE {
        const Int w = (Int)widthAt(k), outer = (Int)widthAt(k + 1);
        fn(y, w, std::min<Int>(outer + 1, w));
    };
    const int64_t aboveTo = std::min(to, cy - 1);
    for (int64_t y = from; y <= aboveTo; y++) visit(y, cy - y);
    for (int64_t y = std::max(from, cy); y <= to; y++) visit(y, y - cy);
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
template <typename WidthAt>
RowBands outlineRows(int64_t ry, WidthAt &widthAt, const Rect &clip, int64_t cx, int64_t cy,
                     int64_t from, int64_t to) {
    const int64_t maxDx = farthestDistance(clip.x0, clip.x1, cx);
    const int64_t minDx = nearestDistance(clip.x0, clip.x1, cx);
    auto lo = [&](int64_t k) {
        const int64_t w = widthAt(k);
        return k + 1 > ry ? 0 : std::min<int64_t>(widthAt(k + 1) + 1, w);
    };
    const int64_t kMin = nearestDistance(from, to, cy);
    const int64_t kMax = farthestDistance(from, to, cy);
    const int64_t kFirst = firstTrue(kMin, kMax, [&](int64_t k) { return lo(k) <= maxDx; });
    const int64_t kLast = firstTrue(kMin, kMax, [&](int64_t k) { return widthAt(k) < minDx; }) - 1;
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
bool outlineMisses(const EllipseShape &e, const Rect &clip, int64_t cx, int64_t cy) {
    if (!e.contains(nearestDistance(clip.x0, clip.x1, cx), nearestDistance(clip.y0, clip.y1, cy)))
        return true;
    const int64_t dx = farthestDistance(clip.x0, clip.x1, cx);
    const int64_t k = farthestDistance(clip.y0, clip.y1, cy);
    return e.contains(dx + 1, k) && e.contains(dx, k + 1);
}

// The outline's runs in row y: from -w to w when lo is 0, else -w to -lo and lo to w.
template <typename Int>
BW_ALWAYS_INLINE inline void outlineRow(const Pen &pen, uint8_t color, Int cx, int64_t y, Int w,
                                        Int lo) {
    if (lo == 0) return runAt<Int, true>(pen, y, cx - w, cx + w, color);
    runAt<Int, true>(pen, y, cx - w, cx - lo, color);
    runAt<Int, true>(pen, y, cx + lo, cx + w, color);
}

// Partial arcs test each visible outline pixel's angle.
void arcRow(const Pen &pen, const Arc &arc, uint8_t color, int64_t cx, int64_t cy, int64_t y,
            int64_t w, int64_t lo) {
    auto part = [&](int64_t a, int64_t b) {
        for (int64_t x = std::max(a, pen.clip.x0); x <= std::min(b, pen.clip.x1); x++)
            if (arc.keeps(x - cx, y - cy)) runAt<int64_t>(pen, y, x, x, color);
    };
    if (lo == 0) return part(cx - w, cx + w);
    part(cx + lo, cx + w);
    part(cx - w, cx - lo);
}

// A filled row, left to right: the outline's left run, the inside, the right run.
template <typename Int>
BW_ALWAYS_INLINE inline void filledRow(const Pen &pen, uint8_t color, uint8_t fill, Int cx,
                                       int64_t y, Int w, Int lo) {
    if (lo == 0) return runAt<Int>(pen, y, cx - w, cx + w, color);
    runAt<Int, true>(pen, y, cx - w, cx - lo, color);
    runAt<Int>(pen, y, cx - lo + 1, cx + lo - 1, fill);
    runAt<Int, true>(pen, y, cx + lo, cx + w, color);
}

// Whether every coordinate of the figure fits in 32 bits with room to spare, so that
// its rows are clipped in 32-bit arithmetic.
bool fitsIn32(const EllipseShape &e, int64_t cx) {
    return e.small && cx > -(int64_t(1) << 30) && cx < (int64_t(1) << 30);
}

// Columns a to b (a <= b) from p, a run of an outline: fillShortRun by column from a
// centre pixel.
BW_ALWAYS_INLINE inline void runBetween(uint8_t *p, int64_t a, int64_t b, uint8_t color) {
    fillShortRun(p + a, (size_t)(b - a + 1), color);
}

// The two runs of a whole outline row, -w to -lo and lo to w from its centre pixel: the
// four end pixels first, whatever the runs' length, then the rest of runs past two
// pixels. With lo = 0 the two runs meet at the centre pixel and make the whole row.
BW_ALWAYS_INLINE inline void sidesWithin(uint8_t *centre, int64_t w, int64_t lo, uint8_t color) {
    centre[-w] = color, centre[-lo] = color, centre[lo] = color, centre[w] = color;
    if (w - lo > 1) fillRunPair(centre - w + 1, centre + lo + 1, (size_t)(w - lo - 1), color);
}

// The rows of an outline or a fill that need no clipping, given their centre pixel. A
// filled row comes in two parts, its outline's runs and the inside between them, so
// that a pair of rows can store both rows' runs before both insides (rowPairOf).
struct OutlineWithin {
    uint8_t color;
    BW_ALWAYS_INLINE void operator()(uint8_t *centre, int64_t w, int64_t lo) const {
        sidesWithin(centre, w, lo, color);
    }
};

struct FilledWithin {
    uint8_t color, fill;
    BW_ALWAYS_INLINE void sides(uint8_t *centre, int64_t w, int64_t lo) const {
        sidesWithin(centre, w, lo, color);
    }
    BW_ALWAYS_INLINE void inside(uint8_t *centre, int64_t, int64_t lo) const {
        if (lo > 0) fillRun(centre - lo + 1, 2 * (size_t)lo - 1, fill);
    }
    BW_ALWAYS_INLINE void operator()(uint8_t *centre, int64_t w, int64_t lo) const {
        sides(centre, w, lo);
        inside(centre, w, lo);
    }
};

// A row and its mirror image, which share w and lo. A filled row's two parts go in turns:
// both rows' outline runs, then both insides, so that the calls to memset for long
// insides come last, with little to keep across them.
template <typename Row>
BW_ALWAYS_INLINE inline void rowPairOf(const Row &row, uint8_t *up, uint8_t *down, int64_t w,
                                       int64_t lo) {
    if constexpr (requires { row.inside(up, w, lo); }) {
        row.sides(up, w, lo);
        row.sides(down, w, lo);
        row.inside(up, w, lo);
        row.inside(down, w, lo);
    } else {
        row(up, w, lo);
        row(down, w, lo);
    }
}

// The clip columns as distances from a figure's centre column, and whether each side of
// the figure (dx from -rx to 0, and from 0 to rx) lies within them whole; kept within
// +-2^30, past any small figure's reach.
struct ClipAround {
    int32_t dxMin, dxMax;
    bool leftFree, rightFree;

    ClipAround(const Rect &clip, int64_t cx, int64_t rx)
        : dxMin((int32_t)std::clamp<int64_t>(clip.x0 - cx, -(1 << 30), 1 << 30)),
          dxMax((int32_t)std::clamp<int64_t>(clip.x1 - cx, -(1 << 30), 1 << 30)),
          leftFree(-rx >= dxMin && 0 <= dxMax), rightFree(0 >= dxMin && rx <= dxMax) {}

    // Columns a to b from the centre, clipped.
    template <bool kShort>
    BW_ALWAYS_INLINE void run(uint8_t *centre, int32_t a, int32_t b, uint8_t color) const {
        a = std::max(a, dxMin);
        b = std::min(b, dxMax);
        if (a > b) return;
        if (kShort)
            fillShortRun(centre + a, (size_t)(b - a + 1), color);
        else
            fillRun(centre + a, (size_t)(b - a + 1), color);
    }

    // The outline's left and right runs, each clipped unless its side is free.
    BW_ALWAYS_INLINE void sides(uint8_t *centre, int32_t w, int32_t lo, uint8_t color) const {
        if (leftFree)
            fillShortRun(centre - w, (size_t)(w - lo + 1), color);
        else
            run<true>(centre, -w, -lo, color);
        if (rightFree)
            fillShortRun(centre + lo, (size_t)(w - lo + 1), color);
        else
            run<true>(centre, lo, w, color);
    }
};

// What a table figure's rows record, when the canvas records: each row's runs as the
// clipped-run routine (runAt) writes them, the outline's and, when `filled`, the inside.
struct RowRecorder {
    std::vector<Span> *record;
    Rect clip;
    int64_t cx, cy;
    bool filled;

    BW_COLD void run(int64_t y, int64_t xa, int64_t xb) const {
        xa = std::max(xa, clip.x0), xb = std::min(xb, clip.x1);
        if (xa <= xb) recordSpan(record, y, xa, xb);
    }
    BW_COLD void row(int64_t y, int64_t w, int64_t lo) const {
        if (lo == 0) return run(y, cx - w, cx + w);
        run(y, cx - w, cx - lo);
        if (filled) run(y, cx - lo + 1, cx + lo - 1);
        run(y, cx + lo, cx + w);
    }
};

// Rows cy - k and cy + k of a figure, for k from k0 >= 1 to k1, through pair(centre
// pixel above, centre pixel below, w, lo): out of line, so that its loop has the
// registers to itself and keeps no pointer on the stack.
template <typename Row>
[[gnu::noinline]] void rowPairs(uint8_t *centre, int64_t stride, const int16_t *w, int64_t k0,
                                int64_t k1, Row pair, const RowRecorder &rec) {
    if (k0 > k1) return;
    uint8_t *up = centre - k0 * stride, *down = centre + k0 * stride;
    const bool recording = rec.record; // in a register: the stores could alias rec
    for (int64_t k = k0; k <= k1; k++, up -= stride, down += stride) {
        const int64_t wk = w[k], lo = std::min((int64_t)w[k + 1] + 1, wk);
        pair(up, down, wk, lo);
        if (recording) rec.row(rec.cy - k, wk, lo), rec.row(rec.cy + k, wk, lo);
    }
}

// Rows k0 to k1 from the centre row on one side of it, `step` (plus or minus the stride)
// apart, through row(centre pixel, w, lo); out of line, as rowPairs.
template <typename Row>
[[gnu::noinline]] void rowsOneSide(uint8_t *centre, int64_t step, const int16_t *w, int64_t k0,
                                   int64_t k1, Row row, const RowRecorder &rec) {
    if (k0 > k1) return;
    uint8_t *p = centre + k0 * step;
    const int64_t sign = step < 0 ? -1 : 1;
    const bool recording = rec.record; // in a register: the stores could alias rec
    for (int64_t k = k0; k <= k1; k++, p += step) {
        const int64_t wk = w[k], lo = std::min((int64_t)w[k + 1] + 1, wk);
        row(p, wk, lo);
        if (recording) rec.row(rec.cy + sign * k, wk, lo);
    }
}

// How one side of a figure's row shows in the clip columns: wholly past them, cut at
// them, or whole.
enum SideWay { kSkipped, kCut, kWhole };
template <SideWay v> using Way = std::integral_constant<SideWay, v>;

// A row of a stretch in which the left side shows its way l and the right side its way r;
// reachLeft and reachRight are the clip columns' reach on each side of the centre column.
// A cut side's run ends at its clip column; a skipped side's inner end lies past it
// (lo > reach >= 0), which cuts the inside there; next to a cut or whole side's run the
// inside starts whole.
template <SideWay l, SideWay r, bool kFilled> struct StretchRow {
    int64_t reachLeft, reachRight;
    uint8_t color, fill;

    BW_ALWAYS_INLINE void sides(uint8_t *p, int64_t w, int64_t lo) const {
        if constexpr (l == kCut)
            runBetween(p, -reachLeft, -lo, color);
        else if constexpr (l == kWhole)
            runBetween(p, -w, -lo, color);
        if constexpr (r == kCut)
            runBetween(p, lo, reachRight, color);
        else if constexpr (r == kWhole)
            runBetween(p, lo, w, color);
    }
    BW_ALWAYS_INLINE void inside(uint8_t *p, int64_t, int64_t lo) const {
        if constexpr (kFilled) {
            if constexpr (l != kSkipped && r != kSkipped)
                if (lo < 1) return; // a row with no inside
            const int64_t x0 = l == kSkipped ? -reachLeft : 1 - lo;
            const int64_t x1 = r == kSkipped ? reachRight : lo - 1;
            fillRun(p + x0, (size_t)(x1 - x0 + 1), fill);
        }
    }
    BW_ALWAYS_INLINE void operator()(uint8_t *p, int64_t w, int64_t lo) const {
        sides(p, w, lo);
        inside(p, w, lo);
    }
};

// Calls f(left, right) with the two ways as compile-time constants.
template <typename F> BW_ALWAYS_INLINE inline void withWays(SideWay l, SideWay r, F &&f) {
    auto right = [&](auto left) BW_ALWAYS_INLINE {
        switch (r) {
        case kSkipped: return f(left, Way<kSkipped>{});
        case kCut: return f(left, Way<kCut>{});
        case kWhole: return f(left, Way<kWhole>{});
        }
    };
    switch (l) {
    case kSkipped: return right(Way<kSkipped>{});
    case kCut: return right(Way<kCut>{});
    case kWhole: return right(Way<kWhole>{});
    }
}

// Rows from..to of a figure small enough for a table. Rows whose outline lies within the
// clip columns are written straight by `within` (centre pixel of the row, w, lo). The
// others, round the centre row where the figure is widest, are written side by side
// when the centre column is inside the clip columns: each side's rows fall into three
// runs of k, as w and lo only shrink away from the centre row: wholly past the clip
// column (skipped), cut at it, and whole, and each stretch of k in which neither side
// changes its way is one loop; when `kFilled`, the inside between the sides is cut to
// the clip columns. With the centre column outside, they go to `clipped`
// (the same as `within` and the clip columns about the centre). A row and its mirror
// image across the centre row are written together, from one reading of the table; the
// runs of one figure never overlap but at a row's centre pixel, which the sides of a row
// with lo = 0 both write in the outline colour, so their order changes no pixel. When
// the canvas records, each row's runs are recorded as it is written.
template <bool kFilled, typename Within, typename Clipped>
BW_ALWAYS_INLINE inline void tableRows(const Pen &pen, const int16_t *w, const EllipseShape &e,
                                       int64_t cx, int64_t cy, int64_t from, int64_t to,
                                       uint8_t color, uint8_t fill, Within within,
                                       Clipped &&clipped) {
    const int64_t rx = e.rx, ry = e.ry;
    const RowRecorder rec{pen.record, pen.clip, cx, cy, kFilled};
    // The clip columns' reach on each side of the centre column.
    const int64_t left = cx - pen.clip.x0, right = pen.clip.x1 - cx;
    const bool centred = left >= 0 && right >= 0;
    // Where each side first reaches inside the clip columns, and where it is first whole.
    const int64_t leftWhole = centred ? e.firstRowWithin(left) : 0;
    const int64_t leftSeen = centred ? e.firstRowReaching(left, leftWhole) : 0;
    const int64_t rightWhole = centred ? e.firstRowWithin(right) : 0;
    const int64_t rightSeen = centred ? e.firstRowReaching(right, rightWhole) : 0;
    // The half-width shrinks away from the centre row: from kFree on, both sides are whole.
    const int64_t kFree = centred ? std::max(leftWhole, rightWhole) : ry + 1;
    // A cut side's run ends here (lo <= reach < w <= rx), and a skipped side's inside.
    const int64_t reachLeft = std::min(left, rx), reachRight = std::min(right, rx);
    const int64_t stride = pen.stride, centre = cy * stride + cx; // the centre pixel's offset
    // The framebuffer in a local of its own: a byte stored through it could alias the
    // caller's Pen, whose address its recording lambdas take, and force a reload per row.
    uint8_t *const base = pen.base;
    const ClipAround around(pen.clip, cx, rx);
    // Rows cy - k (when `above`) and cy + k (when `below`) for k from k0 to k1, which share
    // their half-width and inner end; those nearer the centre than kFree are clipped.
    auto rows = [&](int64_t k0, int64_t k1, bool above, bool below) BW_ALWAYS_INLINE {
        if (k0 > k1) return;
        // Each pass runs out of line, its row given by value: a loop of its own, with only
        // what its rows need in registers, and one copy of it for all the calls here.
        auto pass = [&](int64_t a, int64_t b, auto row) BW_ALWAYS_INLINE {
            if (above && below)
                rowPairs(base + centre, stride, w, a, b,
                         [row](uint8_t *up, uint8_t *down, int64_t wk, int64_t lo) BW_ALWAYS_INLINE {
                             rowPairOf(row, up, down, wk, lo);
                         }, rec);
            else
                rowsOneSide(base + centre, above ? -stride : stride, w, a, b, row, rec);
        };
        const int64_t end = std::min(k1, kFree - 1); // the last clipped row
        if (!centred) {
            pass(k0, end, [around, clipped](uint8_t *p, int32_t wk, int32_t lo) BW_ALWAYS_INLINE {
                clipped(p, around, wk, lo);
            });
        } else {
            // One pass per stretch of k in which each side keeps its way (skipped, cut or
            // whole), so that each row reads the table once and writes all its runs.
            auto stretch = [&](int64_t a, int64_t b, auto left, auto right) BW_ALWAYS_INLINE {
                pass(a, b, StretchRow<decltype(left)::value, decltype(right)::value, kFilled>{
                               reachLeft, reachRight, color, fill});
            };
            auto way = [](int64_t k, int64_t seen, int64_t whole) {
                return k < seen ? kSkipped : k < whole ? kCut : kWhole;
            };
            // The stretches end where either side changes its way.
            int64_t k = k0;
            while (k <= end) {
                int64_t next = end + 1;
                for (int64_t at : {leftSeen, leftWhole, rightSeen, rightWhole})
                    if (at > k && at < next) next = at;
                const SideWay l = way(k, leftSeen, leftWhole), r = way(k, rightSeen, rightWhole);
                withWays(l, r, [&](auto left, auto right) BW_ALWAYS_INLINE {
                    stretch(k, next - 1, left, right);
                });
                k = next;
            }
        }
        pass(std::max(k0, kFree), k1, within);
    };
    // The distances k of the visible rows above the centre row, and of those from it down.
    const int64_t up0 = std::max<int64_t>(1, cy - to), up1 = cy - from;
    const int64_t down0 = std::max<int64_t>(0, from - cy), down1 = to - cy;
    const int64_t both0 = std::max(up0, down0), both1 = std::min(up1, down1);
    if (both0 > both1) {
        rows(up0, up1, true, false);
        rows(down0, down1, false, true);
        return;
    }
    rows(both0, both1, true, true);
    rows(up0, both0 - 1, true, false);
    rows(both1 + 1, up1, true, false);
    rows(down0, both0 - 1, false, true);
    rows(both1 + 1, down1, false, true);
}

} // namespace

void rasterEllipse(Canvas &c, int x, int y, int startAngle, int endAngle, int rx, int ry) {
    const Rect clip = canvasClipRect(c);
    const Arc arc = makeArc(startAngle, endAngle);
    if (!arc.full && arc.sweep == 0 && (int64_t)endAngle == startAngle) return; // empty sweep
    const int64_t cx = x + c.view.x0, cy = y + c.view.y0;
    const EllipseShape e(std::abs((int64_t)rx), std::abs((int64_t)ry));
    int64_t from, to;
    visibleRows(clip, cy, e.ry, from, to);
    if (from > to) return;
    const Pen pen = penFor(c, clip);
    const uint8_t color = c.color;
    const int16_t *table = e.small ? cachedHalfWidths(e) : nullptr;
    ExactHalfWidths exact{e};
    auto widthAt = [&](int64_t k) BW_ALWAYS_INLINE { return table ? table[k] : exact(k); };
    // Pruning the rows pays off only for figures larger than the clip rectangle.
    RowBands bands;
    if (e.rx > clip.x1 - clip.x0 || e.ry > clip.y1 - clip.y0) {
        if (outlineMisses(e, clip, cx, cy)) return;
        bands = outlineRows(e.ry, widthAt, clip, cx, cy, from, to);
    } else {
        bands.add(from, to);
    }
    for (int i = 0; i < bands.count; i++) {
        if (!arc.full) {
            forEachEllipseRow<int64_t>(cy, bands.from[i], bands.to[i], widthAt,
                                       [&](int64_t row, int64_t w, int64_t lo) {
                                           arcRow(pen, arc, color, cx, cy, row, w, lo);
                                       });
        } else if (fitsIn32(e, cx)) {
            tableRows<false>(pen, table, e, cx, cy, bands.from[i], bands.to[i], color, color,
                      OutlineWithin{color},
                      [color](uint8_t *centre, const ClipAround &around, int32_t w, int32_t lo)
                          BW_ALWAYS_INLINE {
                              if (lo == 0) return around.run<true>(centre, -w, w, color);
                              around.sides(centre, w, lo, color);
                          });
        } else {
            forEachEllipseRow<int64_t>(cy, bands.from[i], bands.to[i], widthAt,
                                       [&](int64_t row, int64_t w, int64_t lo) BW_ALWAYS_INLINE {
                                           outlineRow<int64_t>(pen, color, cx, row, w, lo);
                                       });
        }
    }
}

void rasterFillEllipse(Canvas &c, int x, int y, int rx, int ry) {
    const Rect clip = canvasClipRect(c);
    const int64_t cx = x + c.view.x0, cy = y + c.view.y0;
    const EllipseShape e(std::abs((int64_t)rx), std::abs((int64_t)ry));
    int64_t from, to;
    visibleRows(clip, cy, e.ry, from, to);
    if (from > to) return;
    const Pen pen = penFor(c, clip);
    const uint8_t color = c.color, fill = c.fillColor;
    if (fitsIn32(e, cx)) {
        return tableRows<true>(pen, cachedHalfWidths(e), e, cx, cy, from, to, color, fill,
                         FilledWithin{color, fill},
                         [color, fill](uint8_t *centre, const ClipAround &around, int32_t w, int32_t lo)
                             BW_ALWAYS_INLINE {
                                 if (lo == 0) return around.run<false>(centre, -w, w, color);
                                 around.sides(centre, w, lo, color);
                                 around.run<false>(centre, -lo + 1, lo - 1, fill);
                             });
    }
    const int16_t *table = e.small ? cachedHalfWidths(e) : nullptr;
    ExactHalfWidths exact{e};
    auto widthAt = [&](int64_t k) { return table ? table[k] : exact(k); };
    auto rowFn = [&](int64_t row, int64_t w, int64_t lo) {
        filledRow<int64_t>(pen, color, fill, cx, row, w, lo);
    };
    // A figure larger than the clip rectangle: where the next row out still reaches past
    // every clip column, a row shows only inside, all of the clip columns. Those rows,
    // k below kCovered from the centre, lie in one band round the centre row.
    const int64_t maxDx = farthestDistance(clip.x0, clip.x1, cx);
    const int64_t kMin = nearestDistance(from, to, cy), kMax = farthestDistance(from, to, cy);
    const int64_t kCovered = firstTrue(kMin, kMax, [&](int64_t k) {
        return k + 1 > e.ry || !e.contains(maxDx + 1, k + 1);
    });
    const int64_t bandFrom = std::max(from, cy - kCovered + 1), bandTo = std::min(to, cy + kCovered - 1);
    if (bandFrom > bandTo) return forEachEllipseRow<int64_t>(cy, from, to, widthAt, rowFn);
    forEachEllipseRow<int64_t>(cy, from, bandFrom - 1, widthAt, rowFn);
    for (int64_t row = bandFrom; row <= bandTo; row++) runAt<int64_t>(pen, row, clip.x0, clip.x1, fill);
    forEachEllipseRow<int64_t>(cy, bandTo + 1, to, widthAt, rowFn);
}

int rasterGetPixel(const Canvas &c, int x, int y) {
    const int64_t wx = x + c.view.x0, wy = y + c.view.y0;
    if (wx < 0 || wy < 0 || wx >= c.width || wy >= c.height) return 0;
    return c.pixels[(size_t)wy * c.width + wx];
}
