// Drawing core: the canvas, spans, lines, boxes and polygons over a framebuffer of colour
// numbers (ellipses are in ellipse.cpp). Every primitive clips once against the clip
// rectangle and then writes whole spans, so its cost follows the visible area, never the
// size of the figure.
#include "draw/raster.h"

#include "draw/runs.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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
    for (int64_t y = ya; y <= yb; y++) {
        row(c, y)[x] = color;
        if (c.record) recordSpan(c.record, y, x, x);
    }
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
    // then takes no test per row: a loop testing them took 4.4 % more instructions.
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

int rasterGetPixel(const Canvas &c, int x, int y) {
    const int64_t wx = x + c.view.x0, wy = y + c.view.y0;
    if (wx < 0 || wy < 0 || wx >= c.width || wy >= c.height) return 0;
    return c.pixels[(size_t)wy * c.width + wx];
}
