// Half-widths of the filled ellipse: exact for any int radii, and the tables of the
// program's small figures.
#include "draw/ellipse.h"
#include "draw/raster.h"

#include <unordered_map>
#include <vector>

int64_t ellipseHalfWidth(int64_t rx, int64_t ry, int64_t dy) {
    return EllipseShape(rx, ry).halfWidth(std::abs(dy));
}

// Half-widths of the program's ellipses, w(k) for k = 0 to ry and -1 at ry + 1, one table
// per pair of radii, made once: the program draws a few hundred distinct pairs, each
// many times. Only small figures have tables; their half-widths (below kSmallRadius)
// fit in 16 bits, which halves the tables' share of the processor's caches. Bounded:
// past kCacheEntries half-widths in all, the tables are made afresh.
constexpr size_t kCacheEntries = 1 << 22;

const int16_t *cachedHalfWidths(const EllipseShape &e) {
    static thread_local std::unordered_map<uint64_t, std::vector<int16_t>> tables;
    static thread_local size_t entries = 0;
    const uint64_t key = (uint64_t)e.rx << 32 | (uint64_t)e.ry;
    const auto found = tables.find(key);
    if (found != tables.end()) return found->second.data();
    if (entries + e.ry + 2 > kCacheEntries) tables.clear(), entries = 0;
    std::vector<int16_t> &w = tables[key];
    w.resize(e.ry + 2);
    entries += w.size();
    // From the top row in: the half-width only grows towards the centre row.
    w[e.ry + 1] = -1;
    int64_t width = e.halfWidth(e.ry);
    for (int64_t k = e.ry; k >= 0; k--) {
        while (width < e.rx && e.contains(width + 1, k)) width++;
        w[k] = (int16_t)width;
    }
    return w.data();
}
