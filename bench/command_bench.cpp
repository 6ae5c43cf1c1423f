// One command's cost in a real window, from the key's command to the new picture
// presented on the window surface (run under a display; the bench script gives Xvfb).
#include "bgi.h"
#include "bgitest.h"
#include "console.h"
#include "shape.h"
#include "shell.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

List *shapes() {
    static List *list = [] {
        srand(3);
        if (setUpCanvas() != 0) exit(1);
        return listCreate();
    }();
    return list;
}

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The display's own limit for a present: the changed area's new 32-bit pixels written
// into an image of the window's size in shared memory, put into a window of its own on
// the same X server with XShmPutImage and waited for with XSync, as SDL uploads its
// window surface. The new pixels come from one of two ready frames in turn, so that
// each present writes other values than the last.
struct ReadyImage {
    Display *display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage *image = nullptr;
    XShmSegmentInfo shm{};
    std::vector<uint32_t> frames[2];
    int next = 0;
};

ReadyImage &readyImage() {
    static ReadyImage *r = [] {
        ReadyImage *p = new ReadyImage;
        p->display = XOpenDisplay(nullptr);
        if (p->display == nullptr || !XShmQueryExtension(p->display)) exit(2);
        const int screen = DefaultScreen(p->display);
        p->window = XCreateSimpleWindow(p->display, RootWindow(p->display, screen), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow(p->display, p->window);
        p->gc = XCreateGC(p->display, p->window, 0, nullptr);
        p->image = XShmCreateImage(p->display, DefaultVisual(p->display, screen),
                                   (unsigned)DefaultDepth(p->display, screen), ZPixmap, nullptr,
                                   &p->shm, 800, 600);
        if (p->image == nullptr || p->image->bits_per_pixel != 32) exit(2); // 32-bit pixels only
        const size_t bytes = (size_t)p->image->bytes_per_line * 600;
        p->shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        p->shm.shmaddr = p->image->data = (char *)shmat(p->shm.shmid, nullptr, 0);
        for (int f = 0; f < 2; f++) {
            p->frames[f].resize(800 * 600);
            for (size_t i = 0; i < p->frames[f].size(); i++) p->frames[f][i] = (uint32_t)(i * 7 / 3 + (size_t)f * 0x10101);
        }
        XShmAttach(p->display, &p->shm);
        XSync(p->display, False);
        shmctl(p->shm.shmid, IPC_RMID, nullptr);
        return p;
    }();
    return *r;
}

double putReady(const Rect &r) {
    ReadyImage &p = readyImage();
    const auto start = Clock::now();
    const uint32_t *from = p.frames[p.next].data();
    p.next ^= 1;
    const size_t rowBytes = (size_t)(r.x1 - r.x0 + 1) * 4;
    for (int y = (int)r.y0; y <= (int)r.y1; y++)
        memcpy(p.image->data + (size_t)y * p.image->bytes_per_line + (size_t)r.x0 * 4,
               from + (size_t)y * 800 + r.x0, rowBytes);
    XShmPutImage(p.display, p.window, p.gc, p.image, (int)r.x0, (int)r.y0, (int)r.x0, (int)r.y0,
                 (unsigned)(r.x1 - r.x0 + 1), (unsigned)(r.y1 - r.y0 + 1), False);
    XSync(p.display, False);
    return microseconds(Clock::now() - start);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Ours against the ready image over the same rectangle, both in each iteration, in turns
// one first then the other: `change` draws (untimed) and the present of what it changed
// is timed. The figures are the medians of the iterations, so that a slow moment of a
// busy machine moves neither.
template <typename Change> void presentAgainstReady(benchmark::State &state, Change change) {
    shapes();
    readyImage();
    std::vector<double> ours, ready;
    double pixels = 0;
    auto timeOurs = [&] {
        const auto start = Clock::now();
        bgiSync();
        const double us = microseconds(Clock::now() - start);
        ours.push_back(us);
        return us;
    };
    for (auto _ : state) {
        change();
        const Rect r = bgiDamage();
        const bool readyFirst = ours.size() % 2 == 1;
        if (readyFirst && r.x0 <= r.x1) ready.push_back(putReady(r));
        state.SetIterationTime(timeOurs() / 1e6);
        if (!readyFirst && r.x0 <= r.x1) ready.push_back(putReady(r));
        if (r.x0 <= r.x1) pixels += (double)(r.x1 - r.x0 + 1) * (double)(r.y1 - r.y0 + 1);
    }
    const double n = (double)state.iterations();
    state.counters["ours_us"] = median(ours);
    state.counters["ready_us"] = median(ready);
    state.counters["ratio"] = median(ours) / median(ready);
    state.counters["share"] = pixels / n / (800.0 * 600.0);
}

// A full frame: the whole window changed.
void BM_PresentFrame(benchmark::State &state) {
    presentAgainstReady(state, [] {
        setviewport(0, 0, 799, 599, 1);
        clearviewport();
        setviewport(0, 30, 799, 599, 1);
    });
}

// One random shape drawn over the picture, as D adds each.
void BM_PresentAfterShape(benchmark::State &state) {
    srand(11);
    presentAgainstReady(state, [] {
        Shape s;
        shapeInitRandom(&s);
        drawShape(s);
    });
}

void BM_Command_b(benchmark::State &state) {
    List *list = shapes();
    listClearWithData(list);
    for (auto _ : state) {
        runCommand(list, 'b');
        bgiSync();
    }
    listClearWithData(list);
}

void withShapes(List *list, int count) {
    listClearWithData(list);
    addRandomShapes(list, count);
}

// A redraw command (D: all shapes, B: the boxes) over 10,000 mixed shapes: the time until
// the command returns (drawn) and until its picture is on the window (presented), both
// from the same runs.
void BM_RedrawOver10000(benchmark::State &state, char key) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    List *list = shapes();
    withShapes(list, 10000);
    std::vector<double> drawn, presented;
    for (auto _ : state) {
        const auto start = Clock::now();
        runCommand(list, key);
        const auto returned = Clock::now();
        bgiSync();
        drawn.push_back(ms(returned - start));
        presented.push_back(ms(Clock::now() - start));
    }
    state.counters["drawn_ms"] = median(drawn);
    state.counters["presented_ms"] = median(presented);
    listClearWithData(list);
}

void BM_Command_W_100000(benchmark::State &state) {
    List *list = shapes();
    for (auto _ : state) {
        state.PauseTiming();
        withShapes(list, 100000);
        state.ResumeTiming();
        runCommand(list, 'W');
        bgiSync();
    }
}

BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_PresentAfterShape)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Command_b)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RedrawOver10000, D, 'D')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedrawOver10000, B, 'B')->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Command_W_100000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
