// Presenting the canvas in the SDL backend's window; see present.h.
#include "backends/sdl/present.h"

#include "core/backend.h"
#include "draw/convert.h"
#include "backends/sdl/popup.h"
#include "backends/sdl/x11/x11.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The canvas's size, whether the last present showed something over the picture, and
// a copy of the canvas to draw that over.
struct WindowPicture {
    int width = 0, height = 0;
    bool overlayShown = false;
    std::vector<uint8_t> frame;
};

WindowPicture &picture() {
    static WindowPicture *instance = new WindowPicture; // never destroyed, as the layer
    return *instance;
}

// The window surface, its pixels for the 16 colours and the scale, for converting under
// the lock.
struct SurfaceTarget {
    SDL_Surface *surface;
    uint32_t mapped[16];
    int scale;
};

// The part of a canvas area that a surface of w x h screen pixels shows at `scale`, in
// screen pixels; empty (w or h 0 or less) when none.
SDL_Rect onSurface(const CoreArea &area, int w, int h, int scale) {
    const int x = area.x * scale, y = area.y * scale;
    return {x, y, std::min((area.x + area.width) * scale, w) - x,
            std::min((area.y + area.height) * scale, h) - y};
}

// Converts the changed area straight into the window surface (as far as it reaches).
void convertToSurface(const uint8_t *pixels, int stride, const CoreArea &area, void *context) {
    const SurfaceTarget &t = *(const SurfaceTarget *)context;
    const SDL_Rect r = onSurface(area, t.surface->w, t.surface->h, t.scale);
    if (r.w <= 0 || r.h <= 0) return;
    // Whole canvas pixels only: a surface that cuts one shows none of it.
    const int w = r.w / t.scale, h = r.h / t.scale;
    const int bpp = t.surface->format->BytesPerPixel;
    uint8_t *dst = (uint8_t *)t.surface->pixels + (size_t)r.y * t.surface->pitch + (size_t)r.x * bpp;
    convertRect(pixels + (size_t)area.y * stride + area.x, (size_t)stride, w, h, dst,
                (size_t)t.surface->pitch, bpp, t.mapped, t.scale);
}

// The whole canvas, all of it taken as shown, in W.frame with the open menu and the
// notice drawn over it (or the picture that they covered, once they are gone).
void copyWithOverlay(WindowPicture &W) {
    coreTakeDamage(true, nullptr, nullptr);
    coreCopyFrame(W.frame, W.width, W.height);
    popupDrawOver(W.frame, W.width, W.height);
}

// Shows what changed since the last present, or everything when `whole`; all of it
// with the overlay when `withMenu`. Call corePresentStarted first.
CoreArea present(SDL_Window *window, int scale, bool whole, bool withMenu) {
    SurfaceTarget target;
    target.scale = scale;
    target.surface = SDL_GetWindowSurface(window);
    if (target.surface == nullptr) return {0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        target.mapped[i] = SDL_MapRGB(target.surface->format, kBgiPalette[i] >> 16,
                                      (kBgiPalette[i] >> 8) & 0xFF, kBgiPalette[i] & 0xFF);
    WindowPicture &W = picture();
    CoreArea area;
    if (withMenu) {
        copyWithOverlay(W);
        area = {0, 0, W.width, W.height};
        convertToSurface(W.frame.data(), W.width, area, &target);
    } else {
        area = coreTakeDamage(whole, convertToSurface, &target);
    }
    const SDL_Rect rect = onSurface(area, target.surface->w, target.surface->h, target.scale);
    if (rect.w > 0 && rect.h > 0) SDL_UpdateWindowSurfaceRects(window, &rect, 1);
    return area;
}

} // namespace

void presentWindow(SDL_Window *window, int scale, bool whole) {
    WindowPicture &W = picture();
    // The menu or the notice up, or gone since the last present: drawn over, or taken
    // off, in full.
    const bool overlay = popupShownOver(W.width, W.height) || coreNoticeMsLeft() > 0;
    const bool withMenu = overlay || W.overlayShown;
    W.overlayShown = overlay;
    corePresentStarted();
    CoreArea area;
    if (!x11PresenterActive()) {
        area = present(window, scale, whole, withMenu);
    } else if (withMenu) {
        copyWithOverlay(W);
        area = x11Present(false, scale, W.frame.data(), W.width, W.height);
    } else {
        area = x11Present(whole, scale, nullptr, 0, 0);
    }
    if (whole && area.width > 0) W.width = area.width, W.height = area.height; // the canvas's
}

bool presentOverlayShown(void) { return picture().overlayShown; }
