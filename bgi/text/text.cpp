// Text rendering with FreeType monochrome glyphs from Liberation Serif where it lies in
// one of its usual places, else from the face that fontconfig finds.
#include "text/text.h"

#include "text/fontlibs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

// A character's rendered glyph, kept once rendered: FreeType renders it afresh each time.
struct CachedGlyph {
    bool tried = false, drawable = false;
    int left = 0, top = 0, advance = 0; // pixels; top is above the baseline
    unsigned width = 0, rows = 0, rowBytes = 0;
    std::vector<uint8_t> bits; // rows of rowBytes, the leftmost pixel in the high bit
};

struct TextFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::string family;
    int cellHeight = 0;
    int averageWidth = 0;
    int ascent = 0; // pixels from the top of the cell to the baseline
    CachedGlyph glyphs[256];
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

// Where the packages of Linux distributions put Liberation Serif, the Times-compatible
// face that most systems install. Opened straight from there, the face needs no
// fontconfig, whose start reads its whole configuration: several milliseconds.
const char *const kUsualFaceFiles[] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/liberation-serif/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/liberation/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/TTF/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/LiberationSerif-Regular.ttf",
};
const char *const kUsualFamily = "Liberation Serif";

// Whether the environment gives fontconfig a configuration of its own: the fonts that
// it names are the ones to use, not the usual files.
static bool fontConfigurationChosen(void) {
    for (const char *name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"}) {
        const char *value = getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// FreeType's calls, for code that has a face open: the library was opened for it.
static const FreeTypeCalls &ft(void) {
    std::string unused;
    return *freeTypeCalls(unused);
}

// Whether the face has a glyph for every printable ASCII character.
static bool coversAscii(const FontconfigCalls &fc, FcPattern *font) {
    FcCharSet *chars = nullptr;
    if (fc.FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return false;
    for (FcChar32 ch = 0x20; ch < 0x7F; ch++)
        if (!fc.FcCharSetHasChar(chars, ch)) return false;
    return true;
}

// The installed outline faces that can draw text, closest to a regular Times New Roman
// first. The family list is asked for outright, so that a configuration without the
// usual aliases still prefers a serif text face to whatever sorts first.
static std::vector<FaceChoice> candidateFaces(const FontconfigCalls &fc) {
    std::vector<FaceChoice> faces;
    if (!fc.FcInit()) return faces;
    FcPattern *pattern = fc.FcPatternCreate();
    for (const char *name : kTimesCompatible)
        fc.FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)name);
    for (const char *name : kOtherSerifs)
        fc.FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)name);
    fc.FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    fc.FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    fc.FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    fc.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc.FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet *sorted = fc.FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    fc.FcPatternDestroy(pattern);
    if (sorted == nullptr) return faces;
    for (int i = 0; i < sorted->nfont; i++) {
        FcPattern *font = sorted->fonts[i];
        FcChar8 *path = nullptr, *name = nullptr;
        FcBool outline = FcFalse;
        int index = 0;
        if (fc.FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) continue;
        if (fc.FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        if (!coversAscii(fc, font)) continue;
        fc.FcPatternGetInteger(font, FC_INDEX, 0, &index);
        const bool named = fc.FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch;
        faces.push_back({(const char *)path, named ? (const char *)name : "", index});
    }
    fc.FcFontSetDestroy(sorted);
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
        if (ft().FT_Load_Char(f, ch, FT_LOAD_NO_SCALE) != 0) return f->units_per_EM / 2.0;
        sum += weights[i] * (double)f->glyph->metrics.horiAdvance;
    }
    return sum / 1000.0;
}

// Sizes the face the way the BGI style asks: the ascent plus descent of the font's
// Windows metrics fill the cell, and the horizontal scale brings the average character
// width to the asked width.
static bool sizeFace(TextFace &t, int cellHeight, int averageWidth) {
    FT_Face f = t.face;
    const TT_OS2 *os2 = (const TT_OS2 *)ft().FT_Get_Sfnt_Table(f, FT_SFNT_OS2);
    const double units = f->units_per_EM;
    const double ascent = os2 ? os2->usWinAscent : f->ascender;
    const double cell = os2 ? os2->usWinAscent + os2->usWinDescent : f->ascender - f->descender;
    const double emHigh = cellHeight * units / cell;
    const double emWide = averageWidth * units / weightedAverageWidth(f);
    if (ft().FT_Set_Char_Size(f, (FT_F26Dot6)std::lround(emWide * 64),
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
    if (ft().FT_Load_Char(t.face, 'H', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return false;
    const FT_Bitmap &bm = t.face->glyph->bitmap;
    return bm.width > 0 && (int)bm.rows * 5 >= t.cellHeight * 2;
}

// Opens the candidate and sizes it for the cell; false when it cannot serve.
static bool openFace(TextFace &t, const FaceChoice &choice, int charsize) {
    if (ft().FT_New_Face(t.library, choice.file.c_str(), choice.index, &t.face) != 0) {
        t.face = nullptr;
        return false;
    }
    if (sizeFace(t, 19 * charsize, 11 * charsize) && readableAtSize(t)) {
        t.family = choice.family;
        return true;
    }
    ft().FT_Done_Face(t.face);
    t.face = nullptr;
    return false;
}

// The character's glyph, rendered the first time; null when the face cannot draw it.
static const CachedGlyph *glyphOf(TextFace *t, unsigned char ch) {
    CachedGlyph &g = t->glyphs[ch];
    if (g.tried || t->face == nullptr) return g.drawable ? &g : nullptr;
    if (ft().FT_Load_Char(t->face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
        g.tried = true;
        return nullptr;
    }
    const FT_GlyphSlot slot = t->face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    const unsigned rowBytes = (bm.width + 7) / 8;
    try {
        g.bits.resize((size_t)rowBytes * bm.rows);
    } catch (const std::bad_alloc &) {
        return nullptr; // not drawn this time; tried again the next
    }
    for (unsigned r = 0; r < bm.rows; r++)
        memcpy(g.bits.data() + (size_t)r * rowBytes, bm.buffer + (int64_t)r * bm.pitch, rowBytes);
    g.left = slot->bitmap_left, g.top = slot->bitmap_top, g.advance = (int)(slot->advance.x >> 6);
    g.width = bm.width, g.rows = bm.rows, g.rowBytes = rowBytes;
    g.tried = g.drawable = true;
    return &g;
}

// Liberation Serif from the first of its usual files that holds it, unless the
// environment chose a font configuration; false when none serves.
static bool openUsualFace(TextFace &t, int charsize) {
    if (fontConfigurationChosen()) return false;
    for (const char *file : kUsualFaceFiles) {
        if (!openFace(t, {file, kUsualFamily, 0}, charsize)) continue;
        const char *family = t.face->family_name;
        if (family != nullptr && strcmp(family, kUsualFamily) == 0) return true;
        ft().FT_Done_Face(t.face); // another face under that name
        t.face = nullptr;
    }
    return false;
}

// The best face that fontconfig finds; false, with the reason in `missing` where
// fontconfig itself is, when none serves.
static bool openFoundFace(TextFace &t, int charsize, std::string &missing) {
    const FontconfigCalls *fontconfig = fontconfigCalls(missing);
    if (fontconfig == nullptr) return false;
    for (const FaceChoice &choice : candidateFaces(*fontconfig))
        if (openFace(t, choice, charsize)) return true;
    missing = "no font installed that can draw text";
    return false;
}

// The face for the style, or null with the reason in `note`.
static TextFace *loadFace(int charsize, std::string &note) {
    std::string missing;
    const FreeTypeCalls *freeType = freeTypeCalls(missing);
    if (freeType == nullptr) {
        note = missing + "; text cannot be drawn";
        return nullptr;
    }
    TextFace *t = new TextFace;
    if (freeType->FT_Init_FreeType(&t->library) != 0) {
        note = "cannot start FreeType; text cannot be drawn";
        textRelease(t);
        return nullptr;
    }
    bool opened = false;
    try {
        opened = openUsualFace(*t, charsize) || openFoundFace(*t, charsize, missing);
    } catch (const std::bad_alloc &) {
        textRelease(t);
        throw;
    }
    if (!opened) {
        note = missing + "; text cannot be drawn";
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
        charsize = std::clamp(charsize, 1, 10);
        t = loadFace(charsize, said);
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
    if (t->face) ft().FT_Done_Face(t->face);
    if (t->library) ft().FT_Done_FreeType(t->library);
    delete t;
}

std::string textFamily(const TextFace *t) { return t ? t->family : ""; }
int textCellHeight(const TextFace *t) { return t ? t->cellHeight : 0; }
int textAverageWidth(const TextFace *t) { return t ? t->averageWidth : 0; }

int textDraw(Canvas &c, TextFace *t, int x, int y, const char *text) {
    if (t == nullptr || text == nullptr) return 0;
    const Rect clip = canvasClipRect(c);
    int64_t penX = x + c.view.x0;
    const int64_t baseline = (int64_t)y + c.view.y0 + t->ascent;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        const CachedGlyph *g = glyphOf(t, *p);
        if (g == nullptr) continue;
        for (unsigned r = 0; r < g->rows; r++) {
            const int64_t py = baseline - g->top + r;
            if (py < clip.y0 || py > clip.y1) continue;
            const uint8_t *bits = g->bits.data() + (size_t)r * g->rowBytes;
            for (unsigned col = 0; col < g->width; col++) {
                if (!(bits[col >> 3] & (0x80 >> (col & 7)))) continue;
                const int64_t px = penX + g->left + col;
                if (px >= clip.x0 && px <= clip.x1) c.pixels[(size_t)py * c.width + px] = c.color;
            }
        }
        penX += g->advance;
    }
    return (int)(penX - (x + c.view.x0));
}

int textWidth(TextFace *t, const char *text) {
    if (t == nullptr || text == nullptr) return 0;
    int width = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        if (const CachedGlyph *g = glyphOf(t, *p)) width += g->advance;
    return width;
}
