// Fuzz target: arbitrary bytes as keys to the command loop, in-process on an offscreen
// canvas. After every command the shape list and the picture must agree with a model,
// and only Q (or ESC, which the keyboard wait turns into the end) ends the program.
#include "bgi.h"
#include "bgitest.h"
#include "shape.h"
#include "shell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) abort();
}

const int kTop = 30 * 800; // the first pixel of the drawing area

bool areaBlank() {
    const std::vector<uint8_t> &p = bgiCanvas().pixels;
    for (size_t i = kTop; i < p.size(); i++)
        if (p[i] != 0) return false;
    return true;
}

std::vector<uint8_t> banner() {
    const std::vector<uint8_t> &p = bgiCanvas().pixels;
    return std::vector<uint8_t>(p.begin(), p.begin() + kTop);
}

int32_t kindFor(char key) {
    switch (key) {
    case 'b': case 'B': return SHAPE_BOX;
    case 'c': case 'C': return SHAPE_CIRCLE;
    default: return SHAPE_ELLIPSE;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::vector<uint8_t> bannerBand = [] {
        check(bgiInitOffscreen(800, 600) == 0);
        prepareCanvas(0);
        return banner();
    }();
    clearviewport();
    srand(size);
    List *shapes = listCreate();
    std::vector<int32_t> kinds; // the model: kinds of the remembered shapes, in order
    for (size_t i = 0; i < size && i < 64; i++) {
        const char key = (char)data[i];
        if (key == 27) break; // the keyboard wait ends the program on ESC
        const int quit = runCommand(shapes, key);
        check(quit == (key == 'Q'));
        switch (key) {
        case 'b': case 'c': case 'e': {
            kinds.push_back(kindFor(key));
            // Shown alone: drawing the new shape on a cleared area gives the same picture.
            const std::vector<uint8_t> shown = bgiCanvas().pixels;
            clearviewport();
            drawShape(*(const Shape *)shapes->tail->data);
            check(bgiCanvas().pixels == shown);
            break;
        }
        case 'B': case 'C': case 'E': {
            bool any = false;
            for (int32_t k : kinds) any = any || k == kindFor(key);
            if (!any) check(areaBlank());
            break;
        }
        case 'W': case 'w': kinds.clear(); check(areaBlank()); break;
        case 'Q': check(areaBlank()); break;
        default: break;
        }
        check(listCount(shapes) == (int)kinds.size());
        listFirst(shapes);
        for (int32_t k : kinds) {
            check(((const Shape *)shapes->cursor->data)->kind == k);
            listNext(shapes);
        }
        check(banner() == bannerBand);
        if (quit) break;
    }
    listDestroyWithData(shapes);
    return 0;
}
