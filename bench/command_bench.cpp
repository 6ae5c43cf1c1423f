// One command's cost in a real window, from the key's command to the new picture
// presented on the window surface (run under a display; the bench script gives Xvfb).
#include "bgi.h"
#include "bgiext.h"
#include "console.h"
#include "shell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// Converting the framebuffer and uploading it to the window surface.
void BM_PresentFrame(benchmark::State &state) {
    shapes();
    for (auto _ : state) bgiSync();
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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

BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Command_b)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RedrawOver10000, D, 'D')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RedrawOver10000, B, 'B')->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Command_W_100000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

BENCHMARK_MAIN();
