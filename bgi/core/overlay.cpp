// Drawing over a copy of the picture for a backend's own menus: filled rectangles and
// the banner's text, so that a backend reaches the drawing core and the text face only
// through these calls.
#include "core/backend.h"
#include "draw/raster.h"
#include "text/text.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr int kFallbackLine = 19; // a line without a face: the cell of the banner's size

// The banner's face, loaded on first use and kept; null where no font is installed.
TextFace *overlayFace() {
    static TextFace *face = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { face = textLoad(0, 1); });
    return face;
}

} // namespace

int coreOverlayLineHeight(void) {
    TextFace *face = overlayFace();
    return face ? textCellHeight(face) : kFallbackLine;
}

int coreOverlayTextWidth(const char *text) {
    TextFace *face = overlayFace();
    return face ? textWidth(face, text) : 0;
}

void coreOverlayFill(CoreOverlay &o, int x0, int y0, int x1, int y1, uint8_t colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, o.width - 1), y1 = std::min(y1, o.height - 1);
    if (o.pixels == nullptr || o.pixels->size() < (size_t)o.width * o.height) return;
    for (int y = y0; y <= y1; y++)
        std::fill_n(o.pixels->begin() + (ptrdiff_t)y * o.width + x0, std::max(0, x1 - x0 + 1), colour);
}

void coreOverlayText(CoreOverlay &o, int x, int y, const char *text, uint8_t colour) {
    TextFace *face = overlayFace();
    if (face == nullptr || o.pixels == nullptr || o.pixels->size() < (size_t)o.width * o.height)
        return;
    Canvas canvas;
    canvas.width = o.width;
    canvas.height = o.height;
    canvas.pixels.swap(*o.pixels);
    canvasSetViewport(canvas, 0, 0, o.width - 1, o.height - 1, true);
    canvas.color = colour;
    textDraw(canvas, face, x, y, text);
    o.pixels->swap(canvas.pixels);
}
