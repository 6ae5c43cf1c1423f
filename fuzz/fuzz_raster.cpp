// Fuzz target: arbitrary primitives with arbitrary int arguments on a canvas with an
// arbitrary viewport. Nothing may be written outside the clip rectangle, and the work
// done (runs of pixels written) stays bounded by the visible area, and the recorded runs
// cover every pixel that a primitive changed. On half the inputs a
// second canvas (for odd-length inputs) draws the same without recording, and its pixels must match after every
// primitive, so that drawing unrecorded is checked as closely as recording.
#include "draw/raster.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    const uint8_t *data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t number() { // small values, edge values and anything in between
        const uint8_t kind = byte();
        int32_t v = 0;
        for (int i = 0; i < 4; i++) v = (int32_t)((uint32_t)v << 8 | byte());
        switch (kind % 4) {
        case 0: return (int8_t)v;
        case 1: return (int16_t)v;
        case 2: return (kind & 4) ? INT32_MAX - (v & 7) : INT32_MIN + (v & 7);
        default: return v;
        }
    }
    bool done() const { return at >= size; }
    // n numbers, read in order (the order of function arguments is unspecified).
    template <size_t n> std::array<int32_t, n> numbers() {
        std::array<int32_t, n> v;
        for (int32_t &x : v) x = number();
        return v;
    }
};

void check(bool ok) {
    if (!ok) abort();
}

int64_t rowsOf(const Rect &clip) { return clip.y1 - clip.y0 + 1; }
int64_t columnsOf(const Rect &clip) { return clip.x1 - clip.x0 + 1; }

// Draws primitive `op` with its arguments from `in`; returns the most runs it may write.
int64_t drawOne(Canvas &c, uint8_t op, Input &in, std::vector<int> &points) {
    const Rect clip = canvasClipRect(c);
    const int64_t visible = rectIsEmpty(clip) ? 0 : rowsOf(clip) * columnsOf(clip);
    // Runs per call for one figure: a few per visible row, one per visible column.
    const int64_t budget = 3 * rowsOf(clip) + 2 * columnsOf(clip) + 8;
    switch (op % 7) {
    case 0: {
        const auto a = in.numbers<4>();
        rasterRectangle(c, a[0], a[1], a[2], a[3]);
        return budget;
    }
    case 1: {
        const auto a = in.numbers<4>();
        rasterLine(c, a[0], a[1], a[2], a[3]);
        return budget;
    }
    case 2: {
        const int n = in.byte() % 12;
        points.resize(2 * (size_t)n);
        for (int &p : points) p = in.number();
        rasterFillPoly(c, n, points.data());
        return (int64_t)(n + 1) * (3 * rowsOf(clip) + columnsOf(clip) + 8);
    }
    case 3: {
        const auto a = in.numbers<6>();
        rasterEllipse(c, a[0], a[1], a[2], a[3], a[4], a[5]);
        return budget + 2 * visible; // partial arcs may test pixel by pixel
    }
    case 4: {
        const auto a = in.numbers<4>();
        rasterFillEllipse(c, a[0], a[1], a[2], a[3]);
        return budget;
    }
    case 5: {
        const auto a = in.numbers<2>();
        rasterPutPixel(c, a[0], a[1], 5);
        return 1;
    }
    default: rasterClearViewport(c); return INT64_MAX; // the viewport, clipped or not
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    Canvas c;
    // By the input's length, so that every input keeps its meaning for the rest.
    const bool compare = size % 2 == 1;
    const int width = 1 + in.byte() % 64, height = 1 + in.byte() % 48;
    canvasReset(c, width, height);
    const auto v = in.numbers<4>();
    canvasSetViewport(c, v[0], v[1], v[2], v[3], in.byte() & 1);
    std::fill(c.pixels.begin(), c.pixels.end(), 7); // a colour no primitive below uses
    const std::vector<uint8_t> before = c.pixels;
    Canvas unrecorded = c;
    const Rect clip = canvasClipRect(c);
    std::vector<Span> spans;
    c.record = &spans;
    std::vector<int> points;
    while (!in.done()) {
        const uint8_t op = in.byte();
        c.color = unrecorded.color = op & 8 ? 1 : 2;
        c.fillColor = unrecorded.fillColor = op & 16 ? 3 : 4;
        spans.clear();
        const std::vector<uint8_t> previous = c.pixels;
        const size_t argumentsAt = in.at;
        const int64_t budget = drawOne(c, op, in, points);
        if (compare) { // the same primitive with the same arguments, unrecorded
            const size_t next = in.at;
            in.at = argumentsAt;
            drawOne(unrecorded, op, in, points);
            check(in.at == next && unrecorded.pixels == c.pixels);
        }
        for (const Span &s : spans)
            check(s.x0 <= s.x1 && s.x0 >= clip.x0 && s.x1 <= clip.x1 && s.y >= clip.y0 &&
                  s.y <= clip.y1);
        check((int64_t)spans.size() <= std::max<int64_t>(budget, 1));
        std::vector<uint8_t> covered(c.pixels.size(), 0);
        for (const Span &s : spans)
            for (int x = s.x0; x <= s.x1; x++) covered[(size_t)s.y * c.width + x] = 1;
        for (size_t i = 0; i < c.pixels.size(); i++) check(c.pixels[i] == previous[i] || covered[i]);
    }
    // Outside the clip rectangle, and outside the viewport for clearing, nothing changed.
    const Rect view = c.view;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            const bool inClip = x >= clip.x0 && x <= clip.x1 && y >= clip.y0 && y <= clip.y1;
            const bool inView = x >= view.x0 && x <= view.x1 && y >= view.y0 && y <= view.y1;
            if (!inClip && !inView) check(c.pixels[(size_t)y * c.width + x] == before[(size_t)y * c.width + x]);
        }
    return 0;
}
