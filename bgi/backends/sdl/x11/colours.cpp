// Visuals and colours: whether a window's visual shows the 16 colours exactly, the
// pixels that select them, and a visual of the same screen that can where it cannot.
#include "backends/sdl/x11/internal.h"

#include "draw/convert.h"

#include <cstdint>

namespace {

const char *visualClassName(int c) {
    static const char *const names[] = {"StaticGray", "GrayScale", "StaticColor",
                                        "PseudoColor", "TrueColor", "DirectColor"};
    return c >= 0 && c < 6 ? names[c] : "unknown";
}

// Allocates the 16 colours in the colour map: true only when each is exact to the 8
// bits of the palette. What was allocated is freed again on failure.
bool allocateExact(Display *display, Colormap map, unsigned long pixels[16]) {
    int done = 0;
    bool exact = true;
    for (; done < 16 && exact; done++) {
        const uint32_t rgb = kBgiPalette[done];
        XColor c{};
        c.red = (unsigned short)((rgb >> 16) * 257);
        c.green = (unsigned short)(((rgb >> 8) & 0xFF) * 257);
        c.blue = (unsigned short)((rgb & 0xFF) * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(display, map, &c)) break;
        pixels[done] = c.pixel;
        exact = (c.red >> 8) == (rgb >> 16) && (c.green >> 8) == ((rgb >> 8) & 0xFF) &&
                (c.blue >> 8) == (rgb & 0xFF);
    }
    if (done == 16 && exact) return true;
    if (done > 0) XFreeColors(display, map, pixels, done, 0);
    return false;
}

// One channel of a palette colour as the field of a pixel under `mask`: the top bits of
// the 8-bit value where the field is narrower (as SDL maps colours), else the value
// scaled to the field.
unsigned long channelField(uint32_t value, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (!(mask >> shift & 1)) shift++;
    while (mask >> (shift + bits) & 1) bits++;
    const unsigned long field = bits <= 8 ? value >> (8 - bits)
                                          : (value * ((1ul << bits) - 1) + 127) / 255;
    return field << shift;
}

unsigned long maskedPixel(const Visual *v, uint32_t rgb) {
    return channelField(rgb >> 16, v->red_mask) | channelField((rgb >> 8) & 0xFF, v->green_mask) |
           channelField(rgb & 0xFF, v->blue_mask);
}

// Whether the colour map shows the 16 colours' pixels as the palette's colours, to its
// 8 bits; asked of the server in one request.
bool shownExactly(Display *display, Colormap map, const unsigned long pixels[16]) {
    XColor shown[16]{};
    for (int i = 0; i < 16; i++) shown[i].pixel = pixels[i];
    XQueryColors(display, map, shown, 16);
    for (int i = 0; i < 16; i++) {
        const uint32_t rgb = kBgiPalette[i];
        const XColor &c = shown[i];
        if ((c.red >> 8) != (rgb >> 16) || (c.green >> 8) != ((rgb >> 8) & 0xFF) ||
            (c.blue >> 8) != (rgb & 0xFF))
            return false;
    }
    return true;
}

// A DirectColor map translates each channel's field through a table of its own: the
// entries that the palette's fields select are set to the palette's exact levels, so
// that a screen of 5 or 6 bits a channel shows the 16 colours exactly too.
void storeExactLevels(Display *display, Colormap map, const Visual *v) {
    for (uint32_t level : {0x00u, 0x55u, 0xAAu, 0xFFu}) {
        XColor c{};
        c.pixel = channelField(level, v->red_mask) | channelField(level, v->green_mask) |
                  channelField(level, v->blue_mask);
        c.red = c.green = c.blue = (unsigned short)(level * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(display, map, &c);
    }
}

// The pixels of the 16 colours in a TrueColor or DirectColor window; false unless the
// screen shows each exactly.
bool maskedExact(Display *display, const XWindowAttributes &a, unsigned long pixels[16]) {
    if (a.visual->c_class == DirectColor) storeExactLevels(display, a.colormap, a.visual);
    for (int i = 0; i < 16; i++) pixels[i] = maskedPixel(a.visual, kBgiPalette[i]);
    return shownExactly(display, a.colormap, pixels);
}

int maskBits(unsigned long mask) {
    int bits = 0;
    for (; mask; mask >>= 1) bits += (int)(mask & 1);
    return bits;
}

// Whether a window in this visual can show the 16 colours exactly: a fixed channel of
// an even number of bits holds 0x55 and 0xAA exactly; a channel with a table of its own
// needs four entries; a writable map needs 16 cells.
bool visualCanBeExact(const XVisualInfo &v) {
    const int bits[3] = {maskBits(v.red_mask), maskBits(v.green_mask), maskBits(v.blue_mask)};
    bool all = true;
    for (int b : bits) all = all && (v.c_class == DirectColor ? b >= 2 : b >= 2 && b % 2 == 0);
    if (v.c_class == TrueColor || v.c_class == DirectColor) return all;
    return v.c_class == PseudoColor && v.colormap_size >= 16 && v.bits_per_rgb % 2 == 0;
}

} // namespace

// The window's colours: in the screen's shared colour map where the window's visual
// is the screen's own (so that they show without a window manager installing a map),
// else in the window's map.
bool x11AllocateColours(Display *display, Window window, const XWindowAttributes &a,
                        unsigned long pixels[16], Colormap &map, std::string &error) {
    Screen *screen = a.screen;
    map = 0; // nothing allocated yet
    bool exact = false;
    if (a.visual->c_class == TrueColor || a.visual->c_class == DirectColor) {
        exact = maskedExact(display, a, pixels);
    } else if (a.visual == DefaultVisualOfScreen(screen) &&
               allocateExact(display, DefaultColormapOfScreen(screen), pixels)) {
        map = DefaultColormapOfScreen(screen);
        XSetWindowColormap(display, window, map);
        exact = true;
    } else if (allocateExact(display, a.colormap, pixels)) {
        map = a.colormap;
        exact = true;
    }
    if (!exact)
        error = "the X screen (depth " + std::to_string(a.depth) + ", " +
                visualClassName(a.visual->c_class) + " visual) cannot show the 16 colours exactly.";
    return exact;
}

bool x11ExactColours(SDL_Window *window, std::string &note) {
    SDL_SysWMinfo info;
    if (!x11WindowInfo(window, info)) return true;
    Display *display = info.info.x11.display;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, info.info.x11.window, &a)) return true;
    if (a.visual->c_class != DirectColor && a.visual->c_class != TrueColor) return true;
    unsigned long pixels[16];
    if (maskedExact(display, a, pixels)) return true;
    note = "the X screen (depth " + std::to_string(a.depth) + ", " + visualClassName(a.visual->c_class) +
           " visual) cannot show the 16 colours exactly; they are shown as near as it can.";
    return false;
}

bool x11ChooseExactVisual(SDL_Window *window) {
    SDL_SysWMinfo info;
    if (!x11WindowInfo(window, info)) return false;
    Display *display = info.info.x11.display;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, info.info.x11.window, &a)) return false;
    XVisualInfo wanted{};
    wanted.screen = XScreenNumberOfScreen(a.screen);
    int count = 0;
    XVisualInfo *visuals = XGetVisualInfo(display, VisualScreenMask, &wanted, &count);
    VisualID chosen = 0;
    for (int pass = 0; pass < 2 && chosen == 0; pass++) // the screen's own visual first
        for (int i = 0; i < count && chosen == 0; i++)
            if ((pass == 1 || visuals[i].visual == DefaultVisualOfScreen(a.screen)) &&
                visuals[i].visualid != a.visual->visualid && visualCanBeExact(visuals[i]))
                chosen = visuals[i].visualid;
    if (visuals) XFree(visuals);
    if (chosen == 0) return false;
    SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(chosen).c_str());
    return true;
}
