// Text from the built-in glyph table: character size 1 exactly as the installed-font
// path draws it; larger sizes enlarge those glyphs by whole pixels.
#include "glyph_table.h"
#include "text/text.h"

#include <algorithm>

// Draws and measures text from the glyph table, with no font library at run time. A face holds
// only its scale, which multiplies each offset and advance; textLoad allocates it and textRelease
// frees it. Drawing and measuring add up the same advances.
struct TextFace {
    int scale; // pixels per glyph-table pixel
};

TextFace *textLoad(int /*font*/, int charsize, std::string *note) {
    if (note) note->clear();
    // A charsize of 0 gives scale 1, and 25 gives 10.
    return new TextFace{std::clamp(charsize, 1, 10)};
}

void textRelease(TextFace *face) { delete face; }

std::string textFamily(const TextFace *face) { return face ? kGlyphTable.family : ""; }
int textCellHeight(const TextFace *face) { return face ? kGlyphTable.cellHeight * face->scale : 0; }
int textAverageWidth(const TextFace *face) {
    return face ? kGlyphTable.averageWidth * face->scale : 0;
}

// One glyph with its cell's top-left corner at (cellX, cellY), window coordinates.
static void drawGlyph(Canvas &c, const Rect &clip, const GlyphImage &g, int scale,
                      int64_t cellX, int64_t cellY) {
    const uint8_t *bits = kGlyphTable.bits + g.offset;
    // Rows are padded to whole bytes: a width of 11 takes 18 / 8 = 2 bytes, and column 9 is bit
    // 0x40 of the second.
    const int rowBytes = (g.width + 7) / 8;
    for (int r = 0; r < g.height; r++) {
        for (int col = 0; col < g.width; col++) {
            if (!(bits[r * rowBytes + col / 8] & (0x80 >> (col % 8)))) continue;
            const int64_t px = cellX + (int64_t)(g.left + col) * scale;
            const int64_t py = cellY + (int64_t)(g.top + r) * scale;
            // The clip's edges are inclusive, hence the - 1: at scale 3, py 10 fills rows 10 to
            // 12. A square wholly outside leaves an empty loop.
            for (int64_t y = std::max(py, clip.y0); y <= std::min(py + scale - 1, clip.y1); y++)
                for (int64_t x = std::max(px, clip.x0); x <= std::min(px + scale - 1, clip.x1); x++)
                    c.pixels[(size_t)y * c.width + x] = c.color;
        }
    }
}

int textDraw(Canvas &c, TextFace *face, int x, int y, const char *text) {
    if (face == nullptr || text == nullptr) return 0;
    const Rect clip = canvasClipRect(c);
    const int64_t startX = x + c.view.x0, cellY = (int64_t)y + c.view.y0;
    int64_t penX = startX;
    // Read as unsigned, so that codes from 128 up don't become negative indexes.
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        const GlyphImage &g = kGlyphTable.glyphs[*p];
        drawGlyph(c, clip, g, face->scale, penX, cellY);
        penX += (int64_t)g.advance * face->scale;
    }
    // Clipped glyphs move the pen too, so the result doesn't depend on what was visible.
    return (int)(penX - startX);
}

int textWidth(TextFace *face, const char *text) {
    if (face == nullptr || text == nullptr) return 0;
    int width = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        width += kGlyphTable.glyphs[*p].advance * face->scale;
    return width;
}
