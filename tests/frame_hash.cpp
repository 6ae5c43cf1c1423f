// Prints hashes of the picture after a fixed workload, so that two builds of the
// graphics layer (Linux and Windows) can be compared pixel for pixel: the 10,000 random
// shapes of the drawing benchmark, a hash after every 1,000, then the banner alone.
// The benchmark draws its shapes with srand(1) and randomShapeFields; C libraries differ
// in rand, so the shapes here come from a copy of glibc's generator, which makes the
// same shapes everywhere. Where rand is glibc's, the copy is checked against the
// program's own randomShapeFields, and a difference is an error.
#include "bgi.h"
#include "bgitest.h"
#include "shape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// glibc's random() (TYPE_3: an additive feedback generator of degree 31) after
// srandom(seed), as its rand() is.
struct GlibcRandom {
    uint32_t state[31];
    int front = 3, rear = 0; // the ring's positions of r[k-3] and r[k-31]

    explicit GlibcRandom(uint32_t seed) {
        state[0] = seed == 0 ? 1 : seed;
        for (int i = 1; i < 31; i++)
            state[i] = (uint32_t)((16807 * (int64_t)state[i - 1]) % 2147483647);
        for (int i = 0; i < 310; i++) next(); // srandom discards the first 310 values
    }

    int next() {
        state[front] += state[rear];
        const int value = (int)(state[front] >> 1);
        front = (front + 1) % 31;
        rear = (rear + 1) % 31;
        return value;
    }
};

int32_t field(GlibcRandom &g, int32_t low, int32_t high) {
    return low + g.next() % (high - low + 1);
}

// The values of randomShapeFields, in its order and ranges.
Shape nextShape(GlibcRandom &g) {
    Shape s;
    const int32_t x = field(g, 0, 800), y = field(g, 30, 600), size = field(g, 30, 266);
    const uint8_t filled = field(g, 0, 1) != 0 ? 1 : 0;
    const int32_t kind = field(g, 0, 2), color = field(g, 1, 15);
    shapeInit(&s, kind, x, y, size, color, filled);
    return s;
}

#ifdef __GLIBC__
bool sameShape(const Shape &a, const Shape &b) {
    return a.kind == b.kind && a.x == b.x && a.y == b.y && a.size == b.size &&
           a.color == b.color && a.filled == b.filled;
}
#endif

// FNV-1a over the canvas's colour numbers.
uint64_t canvasHash() {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t p : bgiCanvas().pixels) h = (h ^ p) * 1099511628211ull;
    return h;
}

} // namespace

int main() {
    if (bgiInitOffscreen(800, 600) != 0) return 2;
    setviewport(0, 30, 799, 599, 1);
    GlibcRandom generator(1);
#ifdef __GLIBC__
    srand(1);
#endif
    for (int i = 1; i <= 10000; i++) {
        const Shape s = nextShape(generator);
#ifdef __GLIBC__
        int32_t kind, x, y, size, color;
        uint8_t filled;
        randomShapeFields(&kind, &x, &y, &size, &color, &filled);
        Shape program;
        shapeInit(&program, kind, x, y, size, color, filled);
        if (!sameShape(s, program)) {
            fprintf(stderr, "frame_hash: shape %d differs from randomShapeFields'\n", i);
            return 1;
        }
#endif
        drawShape(s);
        if (i % 1000 == 0) printf("shapes %5d %016llx\n", i, (unsigned long long)canvasHash());
    }
    closegraph();

    if (bgiInitOffscreen(800, 600) != 0) return 2;
    settextstyle(9, 0, 1);
    outtextxy(90, 4, "| [B]ox || [C]ircle || [E]llipse || [D]raw || [W]ipe || [Q]uit |");
    printf("banner %016llx\n", (unsigned long long)canvasHash());
    closegraph();
    return 0;
}
