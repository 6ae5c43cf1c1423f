// Text rendering with FreeType monochrome glyphs from a fontconfig-chosen face.
#include "text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

struct TextFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string family;
    int cellHeight = 0;
    int averageWidth = 0;
    int ascent = 0; // pixels from the top of the cell to the baseline
};

// Faces whose metrics match Times New Roman, best first.
const char *const kTimesCompatible[] = {"Times New Roman", "Liberation Serif", "Tinos",
                                        "Times", "TeX Gyre Termes", "Nimbus Roman",
                                        "Nimbus Roman No9 L", "FreeSerif"};
// Serif text faces to try after those, before whatever the configuration calls serif.
const char *const kOtherSerifs[] = {"DejaVu Serif", "Noto Serif", "Bitstream Vera Serif",
                                    "Georgia", "Cambria", "Gentium", "Linux Libertine O",
                                    "Droid Serif", "serif"};

static bool timesCompatible(const std::string &family) {
    for (const char *name : kTimesCompatible)
        if (strcasecmp(family.c_str(), name) == 0) return true;
    return false;
}

struct FaceChoice {
    std::string file, family;
    int index; // of the face within the file
};

// Whether the face has a glyph for every printable ASCII character.
static bool coversAscii(FcPattern *font) {
    FcCharSet *chars = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
    for (FcChar32 ch = 0x20; ch < 0x7F; ch++)
        if (!FcCharSetHasChar(chars, ch)) return false;
    return true;
}

// The installed outline faces that can draw text, closest to a regular Times New Roman
// first. The family list is asked for outright, so that a configuration without the
// usual aliases still prefers a serif text face to whatever sorts first.
static std::vector<FaceChoice> candidateFaces(void) {
    std::vector<FaceChoice> faces;
    if (!FcInit()) return faces;
    FcPattern *pattern = FcPatternCreate();
    for (const char *name : kTimesCompatible)
        FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)name);
    for (const char *name : kOtherSerifs)
        FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)name);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet *sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted == nullptr) return faces;
    for (int i = 0; i < sorted->nfont; i++) {
        FcPattern *font = sorted->fonts[i];
        FcChar8 *path = nullptr, *name = nullptr;
        FcBool outline = FcFalse;
        int index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) continue;
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        if (!coversAscii(font)) continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const bool named = FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch;
        faces.push_back({(const char *)path, named ? (const char *)name : "", index});
    }
    FcFontSetDestroy(sorted);
    return faces;
}

// Average character width in font units, by the classic definition that Windows
// text metrics use: lower-case letters and the space, weighted by their frequency in
// English text. Newer fonts store an average over all glyphs instead, which is wider.
static double weightedAverageWidth(FT_Face f) {
    static const int weights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3, 6, 35, 20, 56,
                                    56, 17, 4,  49, 56, 71,  31, 10, 18, 3,  18, 2, 166};
    double sum = 0;
    for (int i = 0; i < 27; i++) {
        const char ch = i < 26 ? (char)('a' + i) : ' ';
        if (FT_Load_Char(f, ch, FT_LOAD_NO_SCALE) != 0) return f->units_per_EM / 2.0;
        sum += weights[i] * (double)f->glyph->metrics.horiAdvance;
    }
    return sum / 1000.0;
}

// Sizes the face the way the BGI style asks: the ascent plus descent of the font's
// Windows metrics fill the cell, and the horizontal scale brings the average character
// width to the asked width.
static bool sizeFace(TextFace &t, int cellHeight, int averageWidth) {
    FT_Face f = t.face;
    const TT_OS2 *os2 = (const TT_OS2 *)FT_Get_Sfnt_Table(f, FT_SFNT_OS2);
    const double units = f->units_per_EM;
    const double ascent = os2 ? os2->usWinAscent : f->ascender;
    const double cell = os2 ? os2->usWinAscent + os2->usWinDescent : f->ascender - f->descender;
    const double emHigh = cellHeight * units / cell;
    const double emWide = averageWidth * units / weightedAverageWidth(f);
    if (FT_Set_Char_Size(f, (FT_F26Dot6)std::lround(emWide * 64),
                         (FT_F26Dot6)std::lround(emHigh * 64), 72, 72) != 0)
        return false;
    t.cellHeight = cellHeight;
    t.averageWidth = averageWidth;
    t.ascent = (int)std::lround(ascent * emHigh / units);
    return true;
}

// Whether the sized face draws a capital letter at least 40% of the cell high: a face
// whose line metrics are far taller than its letters (a mathematical face, for one)
// would turn text into marks a few pixels high.
static bool readableAtSize(const TextFace &t) {
    if (FT_Load_Char(t.face, 'H', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    const FT_Bitmap &bm = t.face->glyph->bitmap;
    return bm.width > 0 && (int)bm.rows * 5 >= t.cellHeight * 2;
}

// Opens the candidate and sizes it for the cell; false when it cannot serve.
static bool openFace(TextFace &t, const FaceChoice &choice, int charsize) {
    if (FT_New_Face(t.library, choice.file.c_str(), choice.index, &t.face) != 0) {
        t.face = nullptr;
        return false;
    }
    if (sizeFace(t, 19 * charsize, 11 * charsize) && readableAtSize(t)) {
        t.family = choice.family;
        return true;
    }
    FT_Done_Face(t.face);
    t.face = nullptr;
    return false;
}

// The face for the style, or null with the reason in `note`.
static TextFace *loadFace(int charsize, std::string &note) {
    TextFace *t = new TextFace;
    if (FT_Init_FreeType(&t->library) != 0) {
        note = "cannot start FreeType; text cannot be drawn";
        textRelease(t);
        return nullptr;
    }
    try {
        for (const FaceChoice &choice : candidateFaces())
            if (openFace(*t, choice, charsize)) break;
    } catch (const std::bad_alloc &) {
        textRelease(t);
        throw;
    }
    if (t->face == nullptr) {
        note = "no font installed that can draw text; text cannot be drawn";
        textRelease(t);
        return nullptr;
    }
    if (!timesCompatible(t->family)) {
        try {
            note = "no Times-compatible font; drawing text in " + t->family;
        } catch (const std::bad_alloc &) {
            note.clear(); // the face serves all the same
        }
    }
    return t;
}

TextFace *textLoad(int /*font*/, int charsize, std::string *note) {
    std::string said;
    TextFace *t = nullptr;
    try {
        t = loadFace(std::clamp(charsize, 1, 10), said);
    } catch (const std::bad_alloc &) {
        try {
            if (note) *note = "out of memory; text cannot be drawn";
        } catch (const std::bad_alloc &) {
            note->clear();
        }
        return nullptr;
    }
    if (note) note->swap(said);
    return t;
}

void textRelease(TextFace *t) {
    if (t == nullptr) return;
    if (t->face) FT_Done_Face(t->face);
    if (t->library) FT_Done_FreeType(t->library);
    delete t;
}

std::string textFamily(const TextFace *t) { return t ? t->family : ""; }
int textCellHeight(const TextFace *t) { return t ? t->cellHeight : 0; }
int textAverageWidth(const TextFace *t) { return t ? t->averageWidth : 0; }

static bool loadGlyph(TextFace *t, unsigned char ch) {
    return FT_Load_Char(t->face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0;
}

int textDraw(Canvas &c, TextFace *t, int x, int y, const char *text) {
    if (t == nullptr || text == nullptr) return 0;
    const Rect clip = canvasClipRect(c);
    int64_t penX = x + c.view.x0;
    const int64_t baseline = (int64_t)y + c.view.y0 + t->ascent;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if (!loadGlyph(t, *p)) continue;
        const FT_GlyphSlot g = t->face->glyph;
        const FT_Bitmap &bm = g->bitmap;
        for (unsigned r = 0; r < bm.rows; r++) {
            const int64_t py = baseline - g->bitmap_top + r;
            if (py < clip.y0 || py > clip.y1) continue;
            const unsigned char *bits = bm.buffer + (int64_t)r * bm.pitch;
            for (unsigned col = 0; col < bm.width; col++) {
                if (!(bits[col >> 3] & (0x80 >> (col & 7)))) continue;
                const int64_t px = penX + g->bitmap_left + col;
                if (px >= clip.x0 && px <= clip.x1) c.pixels[(size_t)py * c.width + px] = c.color;
            }
        }
        penX += g->advance.x >> 6;
    }
    return (int)(penX - (x + c.view.x0));
}

int textWidth(TextFace *t, const char *text) {
    if (t == nullptr || text == nullptr) return 0;
    int width = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (loadGlyph(t, *p)) width += t->face->glyph->advance.x >> 6;
    return width;
}
