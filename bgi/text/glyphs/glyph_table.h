// A built-in face: monochrome glyph bitmaps of the 8-bit character codes at one size,
// made at build time from the installed outline font by glyphgen.
#pragma once

#include <cstdint>

struct GlyphImage {
    int16_t advance;      // pen advance in pixels
    int16_t left, top;    // the bitmap's top-left corner, from the cell's top-left corner
    uint16_t width, height;
    uint32_t offset;      // into GlyphTable::bits: rows of (width + 7) / 8 bytes, MSB first
};

struct GlyphTable {
    const char *family;
    int cellHeight;
    int averageWidth;
    GlyphImage glyphs[256]; // code 0 ends a string and has no glyph
    const uint8_t *bits;
};

extern const GlyphTable kGlyphTable;
