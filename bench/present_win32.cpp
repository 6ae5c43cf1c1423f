// The Windows build's presents in its own window, each beside the platform's own way of
// putting ready pixels on that window, alternately in every iteration:
//   - after one new random shape: ours (bgiSync, which paints only what changed), the
//     same backend painting the whole frame, and SetDIBitsToDevice of a ready 32-bit DIB
//     of that rectangle;
//   - the whole frame: ours, and SetDIBitsToDevice of a ready 32-bit DIB of 800x600;
//   - a present with nothing changed: the hand-off to the window thread and back alone.
// The peer paints from this thread through GetDC, and its DIB holds the picture's own
// pixels, so the window shows the same picture throughout. Prints "name value" lines.
// Usage: present_bench [ROUNDS ITERATIONS]
#include "core/backend.h"
#include "bgi.h"
#include "bgitest.h"
#include "shape.h"
#include "shell.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A ready top-down 32-bit DIB of a rectangle of the canvas: the platform's peer.
struct ReadyDib {
    BITMAPINFO info{};
    std::vector<uint32_t> pixels;
    Rect r{};
};

void makeReady(ReadyDib &d, const Rect &r) {
    const Canvas &c = bgiCanvas();
    const int w = (int)(r.x1 - r.x0 + 1), h = (int)(r.y1 - r.y0 + 1);
    d.r = r;
    d.pixels.resize((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            d.pixels[(size_t)y * w + x] =
                kBgiPalette[c.pixels[(size_t)(r.y0 + y) * c.width + (r.x0 + x)] & 15];
    d.info = {};
    d.info.bmiHeader.biSize = sizeof d.info.bmiHeader;
    d.info.bmiHeader.biWidth = w;
    d.info.bmiHeader.biHeight = -h;
    d.info.bmiHeader.biPlanes = 1;
    d.info.bmiHeader.biBitCount = 32;
    d.info.bmiHeader.biCompression = BI_RGB;
}

// Puts the ready DIB on the window as a paint does: a DC of the window, the bits, the
// batch flushed, the DC released. Returns microseconds.
double putReady(HWND hwnd, const ReadyDib &d) {
    const int w = (int)(d.r.x1 - d.r.x0 + 1), h = (int)(d.r.y1 - d.r.y0 + 1);
    const auto start = Clock::now();
    HDC dc = GetDC(hwnd);
    SetDIBitsToDevice(dc, (int)d.r.x0, (int)d.r.y0, (DWORD)w, (DWORD)h, 0, 0, 0, (UINT)h,
                      d.pixels.data(), &d.info, DIB_RGB_COLORS);
    GdiFlush();
    ReleaseDC(hwnd, dc);
    return microseconds(Clock::now() - start);
}

// Times bgiSync; a negative result when the window thread had presented the change on
// its own first (nothing left to present), which the caller leaves out.
double timedSync() {
    const Rect pending = bgiDamage();
    const auto start = Clock::now();
    bgiSync();
    const double us = microseconds(Clock::now() - start);
    return pending.x0 <= pending.x1 ? us : -1;
}

// Marks the whole frame as changed without changing a pixel: the same colour written
// back at two opposite corners widens the changed rectangle to all of the window.
void markWholeFrame() {
    setviewport(0, 0, 799, 599, 1);
    putpixel(0, 0, getpixel(0, 0));
    putpixel(799, 599, getpixel(799, 599));
    setviewport(0, 30, 799, 599, 1);
}

Shape randomShape() {
    Shape s;
    shapeInitRandom(&s);
    return s;
}

// Times the present of the shape: drawn again first (the same pixels), so that the window
// thread, which presents once drawing has paused for a millisecond, has not taken it yet.
double timedShapeSync(const Shape &s) {
    drawShape(s);
    return timedSync();
}

double timedEmptySync() {
    const auto start = Clock::now();
    bgiSync();
    return microseconds(Clock::now() - start);
}

struct Samples {
    std::vector<double> shapeOurs, shapeWhole, shapePeer, frameOurs, framePeer, empty, share;
    int raced = 0;
};

// One iteration: a new shape, its present by us and by the peer, then the whole frame by
// us and by the peer. `oursFirst` alternates which of each pair goes first.
void iterate(HWND hwnd, Samples &s, bool oursFirst) {
    ReadyDib rect, frame;
    const Shape shape = randomShape();
    drawShape(shape);
    const Rect r = bgiDamage();
    if (r.x0 > r.x1) return; // the shape fell outside the viewport
    makeReady(rect, r); // the shape's pixels are in the canvas already
    double ours = 0, peer = 0;
    if (oursFirst) {
        ours = timedShapeSync(shape);
        peer = putReady(hwnd, rect);
    } else {
        peer = putReady(hwnd, rect);
        ours = timedShapeSync(shape);
    }
    // The same picture once more, all of it, by the same backend.
    markWholeFrame();
    const double whole = timedSync();
    makeReady(frame, {0, 0, 799, 599});
    double frameOurs = 0, framePeer = 0;
    if (oursFirst) {
        markWholeFrame();
        frameOurs = timedSync();
        framePeer = putReady(hwnd, frame);
    } else {
        framePeer = putReady(hwnd, frame);
        markWholeFrame();
        frameOurs = timedSync();
    }
    const double empty = timedEmptySync();
    if (ours < 0 || whole < 0 || frameOurs < 0) {
        s.raced++;
        return;
    }
    s.shapeOurs.push_back(ours);
    s.shapePeer.push_back(peer);
    s.shapeWhole.push_back(whole);
    s.frameOurs.push_back(frameOurs);
    s.framePeer.push_back(framePeer);
    s.empty.push_back(empty);
    s.share.push_back((double)(r.x1 - r.x0 + 1) * (double)(r.y1 - r.y0 + 1) / (800.0 * 600.0));
}

double sum(const std::vector<double> &v) {
    double t = 0;
    for (double x : v) t += x;
    return t;
}

double mean(const std::vector<double> &v) { return v.empty() ? 0 : sum(v) / (double)v.size(); }

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc == 3 ? atoi(argv[1]) : 5;
    const int iterations = argc == 3 ? atoi(argv[2]) : 200;
    if ((argc != 1 && argc != 3) || rounds < 1 || iterations < 1) {
        fprintf(stderr, "usage: present_bench [ROUNDS ITERATIONS]\n");
        return 2;
    }
    if (setUpCanvas() < 0) return 1;
    HWND hwnd = bgiCurrentWindowHandle();
    if (hwnd == nullptr) return 1;
    srand(11);
    for (int i = 0; i < 20; i++) { // warm: the window mapped, GDI's caches filled
        Samples warm;
        iterate(hwnd, warm, i % 2 == 0);
    }
    // Per round, the mean of each; the figures are the medians of the rounds, each ratio
    // the median of the rounds' ratios.
    std::vector<double> shapeOurs, shapeWhole, shapePeer, frameOurs, framePeer, empty, share;
    std::vector<double> byWhole, byPeer, byFramePeer;
    int raced = 0, samples = 0;
    for (int round = 0; round < rounds; round++) {
        Samples s;
        for (int i = 0; i < iterations; i++) iterate(hwnd, s, (i + round) % 2 == 0);
        if (s.shapeOurs.empty()) return 1;
        raced += s.raced;
        samples += (int)s.shapeOurs.size();
        shapeOurs.push_back(mean(s.shapeOurs));
        shapeWhole.push_back(mean(s.shapeWhole));
        shapePeer.push_back(mean(s.shapePeer));
        frameOurs.push_back(mean(s.frameOurs));
        framePeer.push_back(mean(s.framePeer));
        empty.push_back(mean(s.empty));
        share.push_back(mean(s.share));
        byWhole.push_back(sum(s.shapeOurs) / sum(s.shapeWhole));
        byPeer.push_back(sum(s.shapeOurs) / sum(s.shapePeer));
        byFramePeer.push_back(sum(s.frameOurs) / sum(s.framePeer));
    }
    closegraph();
    printf("present.rounds %d\n", rounds);
    printf("present.samples %d\n", samples);
    printf("present.raced %d\n", raced);
    printf("present.shape_share %.4f\n", median(share));
    printf("present.shape_ours_us %.1f\n", median(shapeOurs));
    printf("present.shape_whole_us %.1f\n", median(shapeWhole));
    printf("present.shape_peer_us %.1f\n", median(shapePeer));
    printf("present.shape_ratio_whole %.3f\n", median(byWhole));
    printf("present.shape_ratio_peer %.3f\n", median(byPeer));
    printf("present.frame_ours_us %.1f\n", median(frameOurs));
    printf("present.frame_peer_us %.1f\n", median(framePeer));
    printf("present.frame_ratio_peer %.3f\n", median(byFramePeer));
    printf("present.empty_us %.1f\n", median(empty));
    return 0;
}
