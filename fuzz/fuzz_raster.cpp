// Fuzz target: arbitrary primitives with arbitrary int arguments on a canvas with an
// arbitrary viewport. Nothing may be written outside the clip rectangle, and the work
// done (runs of pixels written) stays bounded by the visible area.
#include "raster.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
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
};

void check(bool ok) {
    if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    Canvas c;
    canvasReset(c, 1 + in.byte() % 64, 1 + in.byte() % 48);
    canvasSetViewport(c, in.number(), in.number(), in.number(), in.number(), in.byte() & 1);
    std::fill(c.pixels.begin(), c.pixels.end(), 7); // a colour no primitive below uses
    const std::vector<uint8_t> before = c.pixels;
    const Rect clip = canvasClipRect(c);
    const int64_t visible = clip.x0 > clip.x1 || clip.y0 > clip.y1
                                ? 0
                                : (clip.x1 - clip.x0 + 1) * (clip.y1 - clip.y0 + 1);
    std::vector<Span> spans;
    c.record = &spans;
    std::vector<int> points;
    while (!in.done()) {
        const uint8_t op = in.byte();
        c.color = op & 8 ? 1 : 2;
        c.fillColor = op & 16 ? 3 : 4;
        spans.clear();
        int64_t budget = 3 * (clip.y1 - clip.y0 + 1) + 8; // runs per call for one figure
        switch (op % 7) {
        case 0: rasterRectangle(c, in.number(), in.number(), in.number(), in.number()); break;
        case 1: rasterLine(c, in.number(), in.number(), in.number(), in.number()); break;
        case 2: {
            const int n = in.byte() % 12;
            points.resize(2 * (size_t)n);
            for (int &p : points) p = in.number();
            rasterFillPoly(c, n, points.data());
            budget = (int64_t)(n + 1) * (3 * (clip.y1 - clip.y0 + 1) + (clip.x1 - clip.x0 + 1) + 8);
            break;
        }
        case 3:
            rasterEllipse(c, in.number(), in.number(), in.number(), in.number(), in.number(),
                          in.number());
            budget += 2 * visible; // partial arcs may test pixel by pixel
            break;
        case 4: rasterFillEllipse(c, in.number(), in.number(), in.number(), in.number()); break;
        case 5: rasterPutPixel(c, in.number(), in.number(), 5); break;
        default: rasterClearViewport(c); break;
        }
        for (const Span &s : spans)
            check(s.x0 <= s.x1 && s.x0 >= clip.x0 && s.x1 <= clip.x1 && s.y >= clip.y0 &&
                  s.y <= clip.y1);
        if (op % 7 != 6) check((int64_t)spans.size() <= std::max<int64_t>(budget, 1));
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
