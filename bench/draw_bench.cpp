// Drawing benchmarks: the program's shapes through our layer beside the floor (each
// visible row of each figure written once, built from the shapes' geometry, with the run
// stores our drawing uses), the same rows as one memset each (a baseline), the run-by-run
// baseline (memset over the very runs our drawing wrote), pure memset bandwidth, cairo
// and SDL2_gfx, each pair timed in alternation in one benchmark, every turn reported;
// huge figures; converting a frame for presenting; the shape list against std::list and
// std::vector.
#include "bgi.h"
#include "bgitest.h"
#include "console.h"
#include "draw/convert.h"
#include "shape.h"
#include "shell.h"

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

const uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int kWidth = 800, kHeight = 600, kViewTop = 30;

// The fixed workload: 10,000 shapes from the program's own random values.
const std::vector<Shape> &workload() {
    static const std::vector<Shape> shapes = [] {
        std::vector<Shape> v(10000);
        srand(1);
        for (Shape &s : v) shapeInitRandom(&s);
        return v;
    }();
    return shapes;
}

bool wanted(const Shape &s, bool outlinesOnly) { return !outlinesOnly || !s.filled; }

void openCanvas() {
    static bool opened = false;
    if (!opened) {
        opened = bgiInitOffscreen(kWidth, kHeight) == 0;
        setviewport(0, kViewTop, kWidth - 1, kHeight - 1, 1);
    }
}

void drawOurs(bool outlines) {
    openCanvas();
    for (const Shape &s : workload())
        if (wanted(s, outlines)) drawShape(s);
    benchmark::DoNotOptimize(bgiCanvas().pixels.data());
}

// --- The floor: every visible row of every figure written once ---

// One visible row of a figure, clipped, as the fewest stores that write its pixels: a
// row with an inside (a fill's row, a box's top and bottom rows) is one run of all its
// pixels, `length` from `offset` in the frame; an outline's row is its two end pixels, at `offset` and `offset + length`, stored unconditionally (an end cut off by
// the viewport, or a row of one pixel, stores the same pixel twice). The limit counts
// stores and bytes, not colours: a fill's two border pixels take the fill's colour.
enum RowKind : uint8_t { RUN, ENDS };
struct LimitRow {
    uint32_t offset;
    uint16_t length;
    uint8_t kind;
    uint8_t color;
};
static_assert(sizeof(LimitRow) == 8);

struct StrictLimit {
    std::vector<LimitRow> rows;
    int64_t bytes = 0;       // the pixels it writes, each row's counted once
    const char *error = nullptr; // set when its geometry disagrees with the drawing core's
};

void addLimitRow(StrictLimit &limit, int64_t y, int64_t l, int64_t r, RowKind kind, int color) {
    if (y < kViewTop || y >= kHeight || r < 0 || l >= kWidth) return;
    const int64_t cl = std::max<int64_t>(l, 0), cr = std::min<int64_t>(r, kWidth - 1);
    LimitRow row{(uint32_t)(y * kWidth + cl), (uint16_t)(cr - cl), kind, (uint8_t)color};
    if (kind == RUN) {
        row.length = (uint16_t)(cr - cl + 1);
        limit.bytes += row.length;
    } else {
        const bool leftShows = l >= 0, rightShows = r < kWidth;
        if (!leftShows && !rightShows) return; // both ends cut off: nothing to store
        if (!leftShows) row.offset = (uint32_t)(y * kWidth + r), row.length = 0;
        if (!rightShows) row.length = 0;
        limit.bytes += l == r ? 1 : leftShows + rightShows;
    }
    limit.rows.push_back(row);
}

// The half-widths of the filled ellipse with radii rx, ry, worked out here from its
// definition and not by the drawing core: w[k] is the largest dx with
// (dx / (rx + 1/2))^2 + (k / (ry + 1/2))^2 <= 1, that is
// (2dx)^2 (2ry+1)^2 + (2k)^2 (2rx+1)^2 <= ((2rx+1)(2ry+1))^2, for k = 0 to ry. From the
// top row in, where the half-width only grows.
std::vector<int64_t> halfWidths(int64_t rx, int64_t ry) {
    const int64_t a = 2 * rx + 1, b = 2 * ry + 1, whole = a * a * b * b;
    std::vector<int64_t> w(ry + 1);
    int64_t dx = 0;
    for (int64_t k = ry; k >= 0; k--) {
        auto inside = [&](int64_t x) { return 4 * x * x * b * b + 4 * k * k * a * a <= whole; };
        while (dx < rx && inside(dx + 1)) dx++;
        w[k] = dx;
    }
    return w;
}

// The rows from the shapes' own geometry: a box's sides and an ellipse's half-widths,
// in window coordinates, with the colour of the rows' bulk.
StrictLimit buildStrictLimit(bool outlines) {
    StrictLimit limit;
    int border = WHITE;
    for (const Shape &s : workload()) {
        if (!wanted(s, outlines)) continue;
        const int64_t cx = s.x, cy = s.y + kViewTop;
        if (!s.filled) border = s.color;
        const RowKind inside = s.filled ? RUN : ENDS;
        if (s.kind == SHAPE_BOX) {
            const int64_t l = cx - s.size / 2, r = cx + (s.size + 1) / 2;
            const int64_t t = cy - s.size / 2, b = cy + (s.size + 1) / 2;
            for (int64_t y = std::max<int64_t>(t, kViewTop); y <= std::min<int64_t>(b, kHeight - 1); y++) {
                const bool edge = y == t || y == b;
                addLimitRow(limit, y, l, r, edge ? RUN : inside, edge || !s.filled ? border : s.color);
            }
        } else {
            const int64_t rx = s.kind == SHAPE_CIRCLE ? s.size : 2 * s.size, ry = s.size;
            const std::vector<int64_t> w = halfWidths(rx, ry);
            for (int64_t y = std::max<int64_t>(cy - ry, kViewTop); y <= std::min<int64_t>(cy + ry, kHeight - 1); y++) {
                const int64_t k = std::abs(y - cy);
                if (w[k] != ellipseHalfWidth(rx, ry, k))
                    limit.error = "the limit's ellipse rows differ from the drawing core's";
                addLimitRow(limit, y, cx - w[k], cx + w[k], inside, s.filled ? s.color : border);
            }
        }
    }
    return limit;
}

const StrictLimit &strictLimit(bool outlines) {
    static const StrictLimit all = buildStrictLimit(false), outlinesOnly = buildStrictLimit(true);
    return outlines ? outlinesOnly : all;
}

// A scratch frame for the bandwidth and run-by-run contenders.
std::vector<uint8_t> &limitFrame() {
    static std::vector<uint8_t> frame(kWidth * kHeight);
    return frame;
}

// The value of n, hidden from the compiler without a barrier on memory: a memset whose
// length it can bound becomes an inline rep stos, far slower than the C library's.
inline size_t opaque(size_t n) {
    asm("" : "+r"(n));
    return n;
}

void memsetOpaque(uint8_t *p, int value, size_t n) { memset(p, value, opaque(n)); }

// Into the canvas our drawing uses, so that both contend for the same caches. A row's run
// takes the drawing core's own run stores (rasterStoreRun), or, for the baseline, one
// call to the C library's memset.
template <bool kMemset> void drawRows(bool outlines) {
    openCanvas();
    uint8_t *const frame = const_cast<uint8_t *>(bgiCanvas().pixels.data());
    for (const LimitRow &row : strictLimit(outlines).rows) {
        uint8_t *p = frame + row.offset;
        if (row.kind == RUN && kMemset) {
            memset(p, row.color, opaque(row.length));
        } else if (row.kind == RUN) {
            rasterStoreRun(p, opaque(row.length), row.color); // a length unknown, as ours are
        } else {
            p[0] = row.color;
            p[row.length] = row.color;
        }
    }
    benchmark::DoNotOptimize(frame);
}

void drawFloor(bool outlines) { drawRows<false>(outlines); }
void drawMemsetBaseline(bool outlines) { drawRows<true>(outlines); }

// Pure bandwidth: as many bytes as the strict limit writes, as whole-frame memsets.
void drawBandwidth(bool outlines) {
    uint8_t *frame = limitFrame().data();
    int64_t left = strictLimit(outlines).bytes;
    for (int color = 0; left > 0; color++, left -= kWidth * kHeight)
        memsetOpaque(frame, color & 15, (size_t)std::min<int64_t>(left, kWidth * kHeight));
    benchmark::DoNotOptimize(frame);
}

// --- The run-by-run baseline: memset over exactly the runs our drawing wrote ---

const std::vector<Span> &ourSpans(bool outlines) {
    static std::vector<Span> spans[2];
    std::vector<Span> &v = spans[outlines];
    if (v.empty()) {
        openCanvas();
        bgiRecordSpans(&v);
        drawOurs(outlines);
        bgiRecordSpans(nullptr);
    }
    return v;
}

void drawRunByRun(bool outlines) {
    uint8_t *frame = limitFrame().data();
    uint8_t color = 0;
    for (const Span &sp : ourSpans(outlines))
        memsetOpaque(frame + sp.y * kWidth + sp.x0, ++color & 15, (size_t)(sp.x1 - sp.x0 + 1));
    benchmark::DoNotOptimize(frame);
}

void cairoColour(cairo_t *cr, int color) {
    const uint32_t rgb = kPalette[color & 15];
    cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

// Cairo with antialiasing off: fill, then a one-pixel border, into a 32-bit image.
void drawCairo(bool outlines) {
    static cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    static cairo_t *cr = [] {
        cairo_t *c = cairo_create(surface);
        cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(c, 1.0);
        cairo_rectangle(c, 0, kViewTop, kWidth, kHeight - kViewTop);
        cairo_clip(c);
        cairo_translate(c, 0, kViewTop);
        return c;
    }();
    int outlineColour = 15; // the BGI drawing colour, which borders filled shapes
    for (const Shape &s : workload()) {
        if (!wanted(s, outlines)) continue;
        if (s.kind == SHAPE_BOX) {
            const int h = s.size / 2;
            cairo_rectangle(cr, s.x - h + 0.5, s.y - h + 0.5, s.size, s.size);
        } else {
            const double rx = s.kind == SHAPE_CIRCLE ? s.size : 2.0 * s.size;
            cairo_save(cr);
            cairo_translate(cr, s.x + 0.5, s.y + 0.5);
            cairo_scale(cr, rx, s.size);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
        }
        if (s.filled) {
            cairoColour(cr, s.color);
            cairo_fill_preserve(cr);
        } else {
            outlineColour = s.color;
        }
        cairoColour(cr, outlineColour);
        cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
}

// SDL2_gfx on a 32-bit software surface.
void drawGfx(bool outlines) {
    static SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    static SDL_Renderer *r = [] {
        SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
        const SDL_Rect view{0, kViewTop, kWidth, kHeight - kViewTop};
        SDL_RenderSetViewport(renderer, &view);
        return renderer;
    }();
    uint32_t outlineColour = kPalette[15];
    for (const Shape &s : workload()) {
        if (!wanted(s, outlines)) continue;
        const uint32_t fill = kPalette[s.color & 15];
        if (!s.filled) outlineColour = fill;
        const Uint8 br = outlineColour >> 16, bg = outlineColour >> 8, bb = outlineColour;
        const Uint8 fr = fill >> 16, fg = fill >> 8, fb = fill;
        if (s.kind == SHAPE_BOX) {
            const int h = s.size / 2, g = (s.size + 1) / 2;
            if (s.filled) boxRGBA(r, s.x - h, s.y - h, s.x + g, s.y + g, fr, fg, fb, 255);
            rectangleRGBA(r, s.x - h, s.y - h, s.x + g, s.y + g, br, bg, bb, 255);
        } else {
            const int rx = s.kind == SHAPE_CIRCLE ? s.size : 2 * s.size;
            if (s.filled) filledEllipseRGBA(r, s.x, s.y, rx, s.size, fr, fg, fb, 255);
            ellipseRGBA(r, s.x, s.y, rx, s.size, br, bg, bb, 255);
        }
    }
    benchmark::DoNotOptimize(surface->pixels);
}

// --- Pairs, timed in alternation ---

enum Drawer { OURS, FLOOR, RUN_BY_RUN, BANDWIDTH, CAIRO, SDL2GFX, MEMSET_BASELINE };
void (*const kDrawers[])(bool) = {drawOurs, drawFloor, drawRunByRun, drawBandwidth,
                                  drawCairo, drawGfx, drawMemsetBaseline};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double timeMs(Drawer d, bool outlines) {
    const auto start = std::chrono::steady_clock::now();
    kDrawers[d](outlines);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Args: drawer a, drawer b, outlines only. Every iteration draws the workload with both,
// in turns (a then b, then b then a), on whatever processor the system gives, so that a
// slow phase of this shared machine weighs on both alike. Reports the median of each and
// of the ratio a / b over every turn, and the ratio's slowest turn.
void BM_Pair(benchmark::State &state) {
    const Drawer a = (Drawer)state.range(0), b = (Drawer)state.range(1);
    const bool outlines = state.range(2);
    const bool fromGeometry = a == FLOOR || b == FLOOR || b == MEMSET_BASELINE || b == BANDWIDTH;
    if (fromGeometry && strictLimit(outlines).error) return state.SkipWithError(strictLimit(outlines).error);
    kDrawers[a](outlines); // sets up both
    kDrawers[b](outlines);
    std::vector<double> ta, tb, ratio;
    for (auto _ : state) {
        double x, y;
        if (ta.size() % 2 == 0) {
            x = timeMs(a, outlines);
            y = timeMs(b, outlines);
        } else {
            y = timeMs(b, outlines);
            x = timeMs(a, outlines);
        }
        ta.push_back(x);
        tb.push_back(y);
        ratio.push_back(x / y);
    }
    state.counters["a_ms"] = median(ta);
    state.counters["b_ms"] = median(tb);
    state.counters["ratio"] = median(ratio);
    state.counters["worst_ratio"] = *std::max_element(ratio.begin(), ratio.end());
    state.counters["turns"] = (double)ratio.size();
    if (fromGeometry) {
        state.counters["bytes"] = (double)strictLimit(outlines).bytes;
        state.counters["rows"] = (double)strictLimit(outlines).rows.size();
    }
}

void pairArgs(benchmark::internal::Benchmark *b, int outlines) {
    b->Args({OURS, FLOOR, outlines});
    b->Args({OURS, MEMSET_BASELINE, outlines});
    b->Args({OURS, RUN_BY_RUN, outlines});
    b->Args({FLOOR, BANDWIDTH, outlines});
}
// 60 turns each: on this shared machine a median of 20 still moved by a tenth from one
// repetition to the next.
BENCHMARK(BM_Pair)
    ->Apply([](benchmark::internal::Benchmark *b) { pairArgs(b, 0); })
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);
// Outlines take a fifth of the time: more turns for as steady a median.
BENCHMARK(BM_Pair)
    ->Apply([](benchmark::internal::Benchmark *b) { pairArgs(b, 1); })
    ->Iterations(180)
    ->Unit(benchmark::kMillisecond);
// The peers take tens to hundreds of times longer: fewer turns.
BENCHMARK(BM_Pair)
    ->Args({CAIRO, OURS, 0})
    ->Args({CAIRO, OURS, 1})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair)
    ->Args({SDL2GFX, OURS, 0})
    ->Args({SDL2GFX, OURS, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

// Converting one 800x600 frame to 32-bit pixels for presenting: the way the present
// takes on this machine beside the portable loop, in turns. Args: 0 chosen, 1 portable.
void BM_ConvertFrame(benchmark::State &state) {
    static std::vector<uint8_t> frame = [] {
        openCanvas();
        drawOurs(false);
        return bgiCanvas().pixels;
    }();
    static std::vector<uint32_t> out(frame.size());
    uint32_t table[16];
    for (int i = 0; i < 16; i++) table[i] = kPalette[i];
    auto convert = state.range(0) == 0 ? convertFrame : convertFramePortable;
    for (auto _ : state) {
        convert(frame.data(), out.data(), frame.size(), table);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(state.range(0) == 0 ? convertFrameMethod() : "portable");
}
BENCHMARK(BM_ConvertFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Figures far larger than the window: args are the figure, the place (0: centred in
// the viewport, 1: centred on its left edge) and the radius as a power of ten.
enum Figure { FILL_ELLIPSE, ELLIPSE, FILL_POLY, RECTANGLE };

void BM_Huge(benchmark::State &state) {
    openCanvas();
    const int figure = state.range(0), place = state.range(1);
    const int r = (int)std::pow(10.0, (double)state.range(2));
    const int x = place == 0 ? 400 : 0, y = 285;
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, RED);
    for (auto _ : state) {
        switch (figure) {
        case FILL_ELLIPSE: fillellipse(x, y, r, r); break;
        case ELLIPSE: ellipse(x, y, 0, 360, r, r); break;
        case FILL_POLY: {
            const int pts[8] = {x - r, y - r, x + r, y - r, x + r, y + r, x - r, y + r};
            fillpoly(4, pts);
            break;
        }
        case RECTANGLE: rectangle(x - r, y - r, x + r, y + r); break;
        }
    }
}

void hugeArgs(benchmark::internal::Benchmark *b) {
    for (int figure = 0; figure < 4; figure++)
        for (int place = 0; place < 2; place++)
            for (int power = 3; power <= 9; power++) b->Args({figure, place, power});
}
// These take tens of nanoseconds to microseconds each, where one interrupt moves a
// median: the report takes the fastest repetition.
double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Huge)->Apply(hugeArgs)->Unit(benchmark::kMicrosecond)->MinTime(0.05)->ComputeStatistics("min", fastest);

// An outline that only crosses the viewport: a huge circle whose top arc dips into it.
void BM_HugeOutlineCrossing(benchmark::State &state) {
    openCanvas();
    const int r = (int)std::pow(10.0, (double)state.range(0));
    for (auto _ : state) ellipse(400, 300 + r, 0, 360, r, r);
}
BENCHMARK(BM_HugeOutlineCrossing)
    ->DenseRange(3, 9)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.05)
    ->ComputeStatistics("min", fastest);

// The shape list: 1,000,000 appends and one full walk, with the heap bytes per shape.
constexpr int kListShapes = 1000000;

size_t heapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

Shape sampleShape(int i) {
    Shape s;
    shapeInit(&s, i % 3, i % 800, i % 600, 30 + i % 200, 1 + i % 15, i & 1);
    return s;
}

void BM_ListAppend_Ours(benchmark::State &state) {
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        List *list = listCreate();
        for (int i = 0; i < kListShapes; i++) {
            const Shape v = sampleShape(i);
            Shape *s = shapeCreate();
            shapeInit(s, v.kind, v.x, v.y, v.size, v.color, v.filled);
            listInsert(list, s);
        }
        bytes = (double)(heapInUse() - before) / kListShapes;
        state.PauseTiming();
        listDestroyWithData(list);
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_shape"] = bytes;
}

template <typename Container> void BM_ListAppend_Std(benchmark::State &state) {
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto *c = new Container;
        for (int i = 0; i < kListShapes; i++) c->push_back(sampleShape(i));
        bytes = (double)(heapInUse() - before) / kListShapes;
        state.PauseTiming();
        delete c;
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_shape"] = bytes;
}

void BM_ListWalk_Ours(benchmark::State &state) {
    List *list = listCreate();
    for (int i = 0; i < kListShapes; i++) {
        Shape *s = shapeCreate();
        *s = sampleShape(i);
        listInsert(list, s);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        listFirst(list);
        for (int i = 0; i < listCount(list); i++) {
            sum += ((const Shape *)list->cursor->data)->x;
            listNext(list);
        }
        benchmark::DoNotOptimize(sum);
    }
    listDestroyWithData(list);
}

template <typename Container> void BM_ListWalk_Std(benchmark::State &state) {
    Container c;
    for (int i = 0; i < kListShapes; i++) c.push_back(sampleShape(i));
    for (auto _ : state) {
        int64_t sum = 0;
        for (const Shape &s : c) sum += s.x;
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_ListAppend_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ListAppend_Std, std::list<Shape>)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ListAppend_Std, std::vector<Shape>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListWalk_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ListWalk_Std, std::list<Shape>)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ListWalk_Std, std::vector<Shape>)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
