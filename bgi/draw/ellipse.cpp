// Drawing core: ellipse outlines, arcs and filled ellipses. Each clips its rows once
// against the clip rectangle and writes them as runs; a figure small enough for a table
// has its rows written in stretches in which each side keeps its way through the clip
// columns, so that its cost follows the visible area, never the size of the figure.
#include "draw/ellipse.h"
#include "draw/runs.h"

#include <initializer_list>
#include <type_traits>

namespace {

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
template <typename WidthAt, typename RowFn>
BW_ALWAYS_INLINE inline void forEachEllipseRow(int64_t cy, int64_t from, int64_t to,
                                               WidthAt &&widthAt, RowFn &&fn) {
    auto visit = [&](int64_t y, int64_t k) BW_ALWAYS_INLINE {
        const int64_t w = widthAt(k), outer = widthAt(k + 1);
        fn(y, w, std::min<int64_t>(outer + 1, w));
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
BW_ALWAYS_INLINE inline void outlineRow(const Pen &pen, uint8_t color, int64_t cx, int64_t y,
                                        int64_t w, int64_t lo) {
    if (lo == 0) return runAt<true>(pen, y, cx - w, cx + w, color);
    runAt<true>(pen, y, cx - w, cx - lo, color);
    runAt<true>(pen, y, cx + lo, cx + w, color);
}

// Partial arcs test each visible outline pixel's angle.
void arcRow(const Pen &pen, const Arc &arc, uint8_t color, int64_t cx, int64_t cy, int64_t y,
            int64_t w, int64_t lo) {
    auto part = [&](int64_t a, int64_t b) {
        for (int64_t x = std::max(a, pen.clip.x0); x <= std::min(b, pen.clip.x1); x++)
            if (arc.keeps(x - cx, y - cy)) runAt(pen, y, x, x, color);
    };
    if (lo == 0) return part(cx - w, cx + w);
    part(cx + lo, cx + w);
    part(cx - w, cx - lo);
}

// A filled row, left to right: the outline's left run, the inside, the right run.
BW_ALWAYS_INLINE inline void filledRow(const Pen &pen, uint8_t color, uint8_t fill, int64_t cx,
                                       int64_t y, int64_t w, int64_t lo) {
    if (lo == 0) return runAt(pen, y, cx - w, cx + w, color);
    runAt<true>(pen, y, cx - w, cx - lo, color);
    runAt(pen, y, cx - lo + 1, cx + lo - 1, fill);
    runAt<true>(pen, y, cx + lo, cx + w, color);
}

// Whether the figure's rows take the table walk (TableRows): a figure with a table whose
// centre column lies within the clip columns, as every one of the program's shapes but
// those centred on the column just past the window's edge. The others take the rows of
// the clipped-run routine, one at a time.
bool takesTableRows(const EllipseShape &e, const Rect &clip, int64_t cx) {
    return e.small && cx >= clip.x0 && cx <= clip.x1;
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
// Over the program's 10,000 shapes they take 1.3 % fewer instructions than the stretch
// rows with both sides whole.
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
// registers to itself and keeps no pointer on the stack. kRecording is a constant so that
// the loop that draws unrecorded tests nothing for it: the test per row cost 4.7 % more
// instructions over the program's 10,000 shapes.
template <bool kRecording, typename Row>
[[gnu::noinline]] void rowPairs(uint8_t *centre, int64_t stride, const int16_t *w, int64_t k0,
                                int64_t k1, Row pair, const RowRecorder &rec) {
    if (k0 > k1) return;
    uint8_t *up = centre - k0 * stride, *down = centre + k0 * stride;
    for (int64_t k = k0; k <= k1; k++, up -= stride, down += stride) {
        const int64_t wk = w[k], lo = std::min((int64_t)w[k + 1] + 1, wk);
        pair(up, down, wk, lo);
        if constexpr (kRecording) rec.row(rec.cy - k, wk, lo), rec.row(rec.cy + k, wk, lo);
    }
}

// Rows k0 to k1 from the centre row on one side of it, `step` (plus or minus the stride)
// apart, through row(centre pixel, w, lo); out of line, as rowPairs.
template <bool kRecording, typename Row>
[[gnu::noinline]] void rowsOneSide(uint8_t *centre, int64_t step, const int16_t *w, int64_t k0,
                                   int64_t k1, Row row, const RowRecorder &rec) {
    if (k0 > k1) return;
    uint8_t *p = centre + k0 * step;
    const int64_t sign = step < 0 ? -1 : 1;
    for (int64_t k = k0; k <= k1; k++, p += step) {
        const int64_t wk = w[k], lo = std::min((int64_t)w[k + 1] + 1, wk);
        row(p, wk, lo);
        if constexpr (kRecording) rec.row(rec.cy + sign * k, wk, lo);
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

// A row pair through one row writer: both rows' parts in turns (rowPairOf).
template <typename Row> struct PairOf {
    Row row;
    BW_ALWAYS_INLINE void operator()(uint8_t *up, uint8_t *down, int64_t w, int64_t lo) const {
        rowPairOf(row, up, down, w, lo);
    }
};

// Rows from..to of a figure small enough for a table whose centre column lies within the
// clip columns. Rows whose outline lies within the clip columns are written straight by
// `within` (centre pixel of the row, w, lo). The others, round the centre row where the
// figure is widest, are written side by side: each side's rows fall into three runs of
// k, as w and lo only shrink away from the centre row: wholly past the clip column
// (skipped), cut at it, and whole, and each stretch of k in which neither side changes
// its way is one loop; when `kFilled`, the inside between the sides is cut to the clip
// columns. A row and its mirror
// image across the centre row are written together, from one reading of the table; the
// runs of one figure never overlap but at a row's centre pixel, which the sides of a row
// with lo = 0 both write in the outline colour, so their order changes no pixel. When
// the canvas records, each row's runs are recorded as it is written. The program's
// 10,000 shapes take 1.22x the floor's time this way, 1.93x with every row's parts sent
// through the clipped-run routine one by one.
template <bool kFilled, typename Within> struct TableRows {
    const Pen &pen;
    const int16_t *w;
    int64_t cy;
    uint8_t color, fill;
    Within within;
    RowRecorder rec;
    // The clip columns' reach on each side of the centre column, both >= 0.
    int64_t left, right;
    // Where each side first reaches inside the clip columns, and where it is first whole.
    int64_t leftWhole, leftSeen, rightWhole, rightSeen;
    // The half-width shrinks away from the centre row: from kFree on, both sides are whole.
    int64_t kFree;
    // A cut side's run ends here (lo <= reach < w <= rx), and a skipped side's inside.
    int64_t reachLeft, reachRight;
    int64_t stride;
    // The centre pixel, from a local copy of the framebuffer pointer: a byte stored
    // through the Pen's own could alias the Pen and force a reload per row.
    uint8_t *centre;

    TableRows(const Pen &pen_, const int16_t *w_, const EllipseShape &e, int64_t cx, int64_t cy_,
              uint8_t color_, uint8_t fill_, Within within_)
        : pen(pen_), w(w_), cy(cy_), color(color_), fill(fill_), within(within_),
          rec{pen_.record, pen_.clip, cx, cy_, kFilled}, left(cx - pen_.clip.x0),
          right(pen_.clip.x1 - cx), leftWhole(e.firstRowWithin(left)),
          leftSeen(e.firstRowReaching(left, leftWhole)), rightWhole(e.firstRowWithin(right)),
          rightSeen(e.firstRowReaching(right, rightWhole)), kFree(std::max(leftWhole, rightWhole)),
          reachLeft(std::min(left, e.rx)), reachRight(std::min(right, e.rx)),
          stride(pen_.stride), centre(pen_.base + cy_ * pen_.stride + cx) {}

    // Rows a to b from the centre row through `row`, both sides of it or one: each pass
    // runs out of line, its row given by value, a loop with only what its rows need in
    // registers.
    template <typename Row>
    BW_ALWAYS_INLINE void pass(int64_t a, int64_t b, bool above, bool below, Row row) const {
        if (rec.record)
            passAs<true>(a, b, above, below, row);
        else
            passAs<false>(a, b, above, below, row);
    }
    template <bool kRecording, typename Row>
    BW_ALWAYS_INLINE void passAs(int64_t a, int64_t b, bool above, bool below, Row row) const {
        if (above && below)
            rowPairs<kRecording>(centre, stride, w, a, b, PairOf<Row>{row}, rec);
        else
            rowsOneSide<kRecording>(centre, above ? -stride : stride, w, a, b, row, rec);
    }

    static SideWay way(int64_t k, int64_t seen, int64_t whole) {
        return k < seen ? kSkipped : k < whole ? kCut : kWhole;
    }

    // Rows k0 to end round the centre column, one pass per stretch of k in which each side
    // keeps its way (skipped, cut or whole), so that each row reads the table once and
    // writes all its runs. The stretches end where either side changes its way.
    BW_ALWAYS_INLINE void stretches(int64_t k0, int64_t end, bool above, bool below) const {
        for (int64_t k = k0; k <= end;) {
            int64_t next = end + 1;
            for (int64_t at : {leftSeen, leftWhole, rightSeen, rightWhole})
                if (at > k && at < next) next = at;
            const SideWay l = way(k, leftSeen, leftWhole), r = way(k, rightSeen, rightWhole);
            withWays(l, r, [&](auto lw, auto rw) BW_ALWAYS_INLINE {
                pass(k, next - 1, above, below,
                     StretchRow<decltype(lw)::value, decltype(rw)::value, kFilled>{
                         reachLeft, reachRight, color, fill});
            });
            k = next;
        }
    }

    // Rows cy - k (when `above`) and cy + k (when `below`) for k from k0 to k1, which share
    // their half-width and inner end; those nearer the centre than kFree are clipped.
    BW_ALWAYS_INLINE void rows(int64_t k0, int64_t k1, bool above, bool below) const {
        if (k0 > k1) return;
        stretches(k0, std::min(k1, kFree - 1), above, below); // the rows that need clipping
        pass(std::max(k0, kFree), k1, above, below, within);
    }

    // The visible rows from..to: pairs mirrored across the centre row where both show.
    BW_ALWAYS_INLINE void draw(int64_t from, int64_t to) const {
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
};

// Draws rows from..to of a figure small enough for a table through TableRows.
template <bool kFilled, typename Within>
BW_ALWAYS_INLINE inline void tableRows(const Pen &pen, const int16_t *w, const EllipseShape &e,
                                       int64_t cx, int64_t cy, int64_t from, int64_t to,
                                       uint8_t color, uint8_t fill, Within within) {
    TableRows<kFilled, Within>(pen, w, e, cx, cy, color, fill, within).draw(from, to);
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
            forEachEllipseRow(cy, bands.from[i], bands.to[i], widthAt,
                              [&](int64_t row, int64_t w, int64_t lo) {
                                  arcRow(pen, arc, color, cx, cy, row, w, lo);
                              });
        } else if (takesTableRows(e, clip, cx)) {
            tableRows<false>(pen, table, e, cx, cy, bands.from[i], bands.to[i], color, color,
                             OutlineWithin{color});
        } else {
            forEachEllipseRow(cy, bands.from[i], bands.to[i], widthAt,
                              [&](int64_t row, int64_t w, int64_t lo) BW_ALWAYS_INLINE {
                                  outlineRow(pen, color, cx, row, w, lo);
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
    if (takesTableRows(e, clip, cx))
        return tableRows<true>(pen, cachedHalfWidths(e), e, cx, cy, from, to, color, fill,
                               FilledWithin{color, fill});
    const int16_t *table = e.small ? cachedHalfWidths(e) : nullptr;
    ExactHalfWidths exact{e};
    auto widthAt = [&](int64_t k) { return table ? table[k] : exact(k); };
    auto rowFn = [&](int64_t row, int64_t w, int64_t lo) {
        filledRow(pen, color, fill, cx, row, w, lo);
    };
    // A figure larger than the clip rectangle: where the next row out still reaches past
    // every clip column, a row shows only inside, all of the clip columns. Those rows,
    // k below kCovered from the centre, lie in one band round the centre row.
    const int64_t maxDx = farthestDistance(clip.x0, clip.x1, cx);
    const int64_t kMin = nearestDistance(from, to, cy), kMax = farthestDistance(from, to, cy);
    const int64_t kCovered = firstTrue(kMin, kMax, [&](int64_t k) {
        return k + 1 > e.ry || !e.contains(maxDx + 1, k + 1);
    });
    const int64_t bandFrom = std::max(from, cy - kCovered + 1);
    const int64_t bandTo = std::min(to, cy + kCovered - 1);
    if (bandFrom > bandTo) return forEachEllipseRow(cy, from, to, widthAt, rowFn);
    forEachEllipseRow(cy, from, bandFrom - 1, widthAt, rowFn);
    for (int64_t row = bandFrom; row <= bandTo; row++) runAt(pen, row, clip.x0, clip.x1, fill);
    forEachEllipseRow(cy, bandTo + 1, to, widthAt, rowFn);
}
