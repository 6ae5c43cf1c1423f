// Draws a fixed set of texts with whichever text implementation it is linked to and
// writes the canvases and advances to a file, so that two implementations can be
// compared byte for byte: every 8-bit code, the banner, and texts cut by the viewport.
#include "draw/raster.h"
#include "text/text.h"

#include <cstdio>
#include <string>

namespace {

const char *const kBanner = "| [B]ox || [C]ircle || [E]llipse || [D]raw || [W]ipe || [Q]uit |";

struct Case {
    int left, top, right, bottom; // viewport, window coordinates
    bool clip;
    int x, y;                     // text position in the viewport
    bool everyCode;               // the codes 1 to 255 instead of the banner
};

const Case kCases[] = {
    {0, 0, 799, 599, true, 90, 4, false},     // the program's banner
    {0, 0, 799, 599, true, 3, 40, true},      // every code on one line, cut at the right
    {0, 0, 799, 599, true, -2000, 300, true}, // the codes past the right half of the line
    {100, 8, 300, 15, true, -40, -3, false},  // cut on all four sides by the viewport
    {100, 8, 300, 15, false, -40, -3, false}, // the same with clipping off
    {0, 30, 799, 599, true, 700, -10, false}, // mostly outside the viewport
    {0, 0, 799, 599, true, -5, 590, false},   // cut by the surface's bottom edge
};

std::string allCodes() {
    std::string s;
    for (int code = 1; code < 256; code++) s.push_back((char)code);
    return s;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: text_render OUTPUT\n");
        return 2;
    }
    FILE *out = fopen(argv[1], "wb");
    TextFace *face = textLoad(9, 1);
    if (out == nullptr || face == nullptr) {
        fprintf(stderr, "text_render: cannot write %s or load the face\n", argv[1]);
        return 1;
    }
    const std::string codes = allCodes();
    long lit = 0;
    for (const Case &k : kCases) {
        Canvas c;
        canvasReset(c, 800, 600);
        canvasSetViewport(c, k.left, k.top, k.right, k.bottom, k.clip);
        c.color = 14;
        const char *text = k.everyCode ? codes.c_str() : kBanner;
        const int advance = textDraw(c, face, k.x, k.y, text);
        fprintf(out, "advance %d width %d cell %d average %d\n", advance, textWidth(face, text),
                textCellHeight(face), textAverageWidth(face));
        fwrite(c.pixels.data(), 1, c.pixels.size(), out);
        for (uint8_t p : c.pixels) lit += p != 0;
    }
    textRelease(face);
    printf("%ld lit pixels\n", lit);
    return fclose(out) == 0 && lit > 0 ? 0 : 1;
}
