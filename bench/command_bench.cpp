// One command's cost in a real window, from the key's command to the new picture
// presented on the window surface (run under a display; the bench script gives Xvfb).
#include "bgi.h"
#include "bgiext.h"
#include "console.h"
#include "shell.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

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

// A redraw command (D: all shapes, B: the boxes) over 10,000 mixed shapes.
void BM_RedrawOver10000(benchmark::State &state, char key) {
    List *list = shapes();
    withShapes(list, 10000);
    for (auto _ : state) {
        runCommand(list, key);
        bgiSync();
    }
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
