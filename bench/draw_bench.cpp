// Drawing benchmarks: the program's shapes through our layer, against the memory
// limit (memset over the very spans drawn), cairo and SDL2_gfx; huge figures; one
// command's cost with presenting; the shape list against std::list and std::vector.
#include "bgi.h"
#include "bgiext.h"
#include "console.h"
#include "shape.h"
#include "shell.h"

#include <SDL.h>
#include <SDL2_gfxPrimitives.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <malloc.h>
#include <vector>

namespace {

const uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The fixed workload: 10,000 shapes from the program's own random values.
const std::vector<Shape> &workload() {
    static const std::vector<Shape> shapes = [] {
        std::vector<Shape> v(10000);
        srand(1);
        for (Shape &s : v) {
            int32_t kind, x, y, size, color;
            uint8_t filled;
            randomShapeFields(&kind, &x, &y, &size, &color, &filled);
            shapeInit(&s, kind, x, y, size, color, filled);
        }
        return v;
    }();
    return shapes;
}

bool wanted(const Shape &s, bool outlinesOnly) { return !outlinesOnly || !s.filled; }

void openCanvas() {
    static bool opened = false;
    if (!opened) {
        opened = bgiInitOffscreen(800, 600) == 0;
        setviewport(0, 30, 799, 599, 1);
    }
}

void BM_Ours(benchmark::State &state) {
    const bool outlines = state.range(0);
    openCanvas();
    for (auto _ : state) {
        for (const Shape &s : workload())
            if (wanted(s, outlines)) drawShape(s);
        benchmark::DoNotOptimize(bgiCanvas().pixels.data());
    }
}

void BM_MemsetLimit(benchmark::State &state) {
    const bool outlines = state.range(0);
    openCanvas();
    std::vector<Span> spans;
    bgiRecordSpans(&spans);
    for (const Shape &s : workload())
        if (wanted(s, outlines)) drawShape(s);
    bgiRecordSpans(nullptr);
    std::vector<uint8_t> frame(800 * 600);
    int64_t bytes = 0;
    for (const Span &sp : spans) bytes += sp.x1 - sp.x0 + 1;
    for (auto _ : state) {
        uint8_t color = 0;
        for (const Span &sp : spans)
            memset(frame.data() + sp.y * 800 + sp.x0, ++color & 15, (size_t)(sp.x1 - sp.x0 + 1));
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["bytes"] = (double)bytes;
}

void cairoColour(cairo_t *cr, int color) {
    const uint32_t rgb = kPalette[color & 15];
    cairo_set_source_rgb(cr, (rgb >> 16) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
}

void BM_Cairo(benchmark::State &state) {
    const bool outlines = state.range(0);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 800, 600);
    cairo_t *cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0, 30, 800, 570);
    cairo_clip(cr);
    cairo_translate(cr, 0, 30);
    for (auto _ : state) {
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
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_SDL2gfx(benchmark::State &state) {
    const bool outlines = state.range(0);
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer *r = SDL_CreateSoftwareRenderer(surface);
    const SDL_Rect view{0, 30, 800, 570};
    SDL_RenderSetViewport(r, &view);
    for (auto _ : state) {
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
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

BENCHMARK(BM_Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemsetLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SDL2gfx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
