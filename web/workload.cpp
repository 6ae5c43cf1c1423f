// The drawing workload that the web build is compared on, built both natively and for
// the browser: the program's picture at start, and D over a fixed list of shapes.
//
// Natively it is a command-line tool:
//   workload picture FILE      writes the program's canvas at start (800x600 colour numbers)
//   workload shapes FILE       writes 10,000 shapes of srand(1) and randomShapeFields
//   workload draw FILE REPS    times D over those shapes; prints "<median ms> <fastest ms> <hash>"
// In the browser the same functions are exported, and the page times workloadDraw.
#include "bgi.h"
#include "bgitest.h"
#include "list.h"
#include "shape.h"
#include "shell.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#define WORKLOAD_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE
#else
#define WORKLOAD_EXPORT extern "C"
#endif

namespace {

constexpr int kFields = 6; // kind, x, y, size, color, filled, each as an int32

std::vector<int32_t> &fields() {
    static std::vector<int32_t> v;
    return v;
}

List *shapes = nullptr;

// FNV-1a over the canvas, to show that two builds drew the same picture.
uint32_t canvasHash() {
    const Canvas &c = bgiCanvas();
    uint32_t h = 2166136261u;
    for (uint8_t p : c.pixels) h = (h ^ p) * 16777619u;
    return h;
}

} // namespace

// Room for n shapes' fields, for the caller to fill.
WORKLOAD_EXPORT int32_t *workloadBuffer(int n) {
    fields().assign((size_t)n * kFields, 0);
    return fields().data();
}

// Opens the canvas as the program does and puts the shapes of the buffer in a list.
WORKLOAD_EXPORT int workloadLoad(void) {
    if (shapes == nullptr) {
        if (bgiInitOffscreen(800, 600) != 0) return -1;
        prepareCanvas(0);
        shapes = listCreate();
    }
    listClearWithData(shapes);
    const std::vector<int32_t> &f = fields();
    for (size_t i = 0; i + kFields <= f.size(); i += kFields) {
        Shape *s = shapeCreate();
        shapeInit(s, f[i], f[i + 1], f[i + 2], f[i + 3], f[i + 4], (uint8_t)f[i + 5]);
        listInsert(shapes, s);
    }
    return listCount(shapes);
}

// The D command over a cleared drawing area; gives the picture's hash.
WORKLOAD_EXPORT uint32_t workloadDraw(void) {
    clearviewport();
    drawAllShapes(shapes, listCount(shapes));
    return canvasHash();
}

#ifndef __EMSCRIPTEN__

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

constexpr int kShapes = 10000;

bool writeFile(const char *path, const void *data, size_t size) {
    FILE *f = fopen(path, "wb");
    if (f == nullptr) return false;
    const bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

int writePicture(const char *path) {
    if (bgiInitOffscreen(800, 600) != 0) return 1;
    prepareCanvas(0);
    const Canvas &c = bgiCanvas();
    return writeFile(path, c.pixels.data(), c.pixels.size()) ? 0 : 1;
}

int writeShapes(const char *path) {
    int32_t *f = workloadBuffer(kShapes);
    srand(1);
    for (int i = 0; i < kShapes; i++) {
        int32_t *s = f + i * kFields;
        uint8_t filled;
        randomShapeFields(&s[0], &s[1], &s[2], &s[3], &s[4], &filled);
        s[5] = filled;
    }
    return writeFile(path, f, fields().size() * sizeof(int32_t)) ? 0 : 1;
}

int timeDraw(const char *path, int reps) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) return 1;
    int32_t *buffer = workloadBuffer(kShapes);
    const size_t got = fread(buffer, sizeof(int32_t), fields().size(), f);
    fclose(f);
    if (got != fields().size() || workloadLoad() != kShapes) return 1;
    std::vector<double> ms;
    uint32_t hash = 0;
    for (int i = 0; i < reps; i++) {
        const auto start = std::chrono::steady_clock::now();
        hash = workloadDraw();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    printf("%.3f %.3f %u\n", ms[ms.size() / 2], ms[0], hash);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "picture") == 0) return writePicture(argv[2]);
    if (argc == 3 && strcmp(argv[1], "shapes") == 0) return writeShapes(argv[2]);
    if (argc == 4 && strcmp(argv[1], "draw") == 0 && atoi(argv[3]) > 0)
        return timeDraw(argv[2], atoi(argv[3]));
    fprintf(stderr, "usage: workload picture FILE | shapes FILE | draw FILE REPS\n");
    return 2;
}

#endif
