// Text rendering with FreeType monochrome glyphs from a fontconfig-chosen face.
#include "text/text.h"

#include "text/fontlibs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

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

// The face for the style, or null with the reason in `note`.
static TextFace *loadFace(int charsize, std::string &note) {
    std::string missing;
    const FreeTypeCalls *freeType = freeTypeCalls(missing);
    const FontconfigCalls *fontconfig = freeType ? fontconfigCalls(missing) : nullptr;
    if (fontconfig == nullptr) {
        note = missing + "; text cannot be drawn";
        return nullptr;
    }
    TextFace *t = new TextFace;
    if (freeType->FT_Init_FreeType(&t->library) != 0) {
        note = "cannot start FreeType; text cannot be drawn";
        textRelease(t);
        return nullptr;
    }
    try {
        for (const FaceChoice &choice : candidateFaces(*fontconfig))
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

// --- The banner's face loaded ahead, by a process of the program's own ---
//
// Finding the installed faces starts fontconfig, which reads its whole configuration:
// several milliseconds that the window system's start can hide. A thread would do, but
// in a process with a second thread glibc locks the stream on every character that Xlib
// reads while SDL starts. So the program runs itself once more, and that process loads
// the face for text of size 1 (before its main, below), renders every character and
// answers with the glyphs: this process then needs no FreeType for that size.

constexpr const char *kAheadVariable = "BLOTTERWHIMSEY_FACE_AHEAD";
constexpr int kAheadWaitMs = 10000;
constexpr size_t kAheadLimit = 8u << 20;
constexpr const char *kAheadEnd = "end"; // the answer's last field: it came whole
constexpr int kGlyphFields = 7;          // drawable, left, top, advance, width, rows, bits
constexpr int kMaxGlyphSide = 4096;

struct FaceAhead {
    std::mutex lock;
    pid_t pid = -1;
    int answer = -1; // the read end of the process's standard output
};

static FaceAhead &faceAhead(void) {
    static FaceAhead *ahead = new FaceAhead; // never destroyed: no order at exit
    return *ahead;
}

static bool writeAll(int fd, const std::string &data) {
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

static void addField(std::string &out, const std::string &field) {
    out.append(field).push_back('\0');
}

// The loaded face (null for none) and its note, as fields each ended by a zero byte:
// "face", family, note, cell height, average width, ascent and seven fields for each of
// the characters 1 to 255; or "none" and the note. Then kAheadEnd.
static std::string faceAnswer(TextFace *t, const std::string &note) {
    std::string out;
    addField(out, t ? "face" : "none");
    if (t) addField(out, t->family);
    addField(out, note);
    if (t) {
        for (int v : {t->cellHeight, t->averageWidth, t->ascent}) addField(out, std::to_string(v));
        for (int ch = 1; ch < 256; ch++) {
            const CachedGlyph *g = glyphOf(t, (unsigned char)ch);
            const CachedGlyph none;
            const CachedGlyph &shown = g ? *g : none;
            for (long v : {(long)(g != nullptr), (long)shown.left, (long)shown.top,
                           (long)shown.advance, (long)shown.width, (long)shown.rows})
                addField(out, std::to_string(v));
            std::string hex;
            for (uint8_t b : shown.bits) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
            addField(out, hex);
        }
    }
    addField(out, kAheadEnd);
    return out;
}

static bool parseNumber(const std::string &field, long lo, long hi, long &value) {
    char *end = nullptr;
    value = strtol(field.c_str(), &end, 10);
    return !field.empty() && *end == '\0' && value >= lo && value <= hi;
}

static bool parseGlyph(const std::string *f, CachedGlyph &g) {
    long drawable, left, top, advance, width, rows;
    if (!parseNumber(f[0], 0, 1, drawable) || !parseNumber(f[1], -kMaxGlyphSide, kMaxGlyphSide, left) ||
        !parseNumber(f[2], -kMaxGlyphSide, kMaxGlyphSide, top) ||
        !parseNumber(f[3], -kMaxGlyphSide, kMaxGlyphSide, advance) ||
        !parseNumber(f[4], 0, kMaxGlyphSide, width) || !parseNumber(f[5], 0, kMaxGlyphSide, rows))
        return false;
    g.tried = true;
    g.drawable = drawable;
    g.left = (int)left, g.top = (int)top, g.advance = (int)advance;
    g.width = (unsigned)width, g.rows = (unsigned)rows, g.rowBytes = (g.width + 7) / 8;
    if (f[6].size() != 2 * (size_t)g.rowBytes * g.rows) return false;
    g.bits.resize(f[6].size() / 2);
    for (size_t i = 0; i < g.bits.size(); i++) {
        const char hex[3] = {f[6][2 * i], f[6][2 * i + 1], 0};
        char *end = nullptr;
        g.bits[i] = (uint8_t)strtoul(hex, &end, 16);
        if (*end != '\0' || !isxdigit((unsigned char)hex[0])) return false;
    }
    return true;
}

// The face that faceAnswer wrote, or null for none; false when the answer is garbled.
static bool parseFaceAnswer(const std::string &data, TextFace *&face, std::string &note) {
    std::vector<std::string> f;
    for (size_t at = 0; at < data.size();) {
        const size_t end = data.find('\0', at);
        if (end == std::string::npos) return false;
        f.push_back(data.substr(at, end - at));
        at = end + 1;
    }
    if (f.size() == 3 && f[0] == "none" && f[2] == kAheadEnd) {
        face = nullptr;
        note = f[1];
        return true;
    }
    if (f.size() != 6 + 255 * kGlyphFields + 1 || f[0] != "face" || f.back() != kAheadEnd) return false;
    std::unique_ptr<TextFace> t(new TextFace);
    long cell, average, ascent;
    bool whole = parseNumber(f[3], 1, kMaxGlyphSide, cell) &&
                 parseNumber(f[4], 1, kMaxGlyphSide, average) &&
                 parseNumber(f[5], -kMaxGlyphSide, kMaxGlyphSide, ascent);
    for (int ch = 1; whole && ch < 256; ch++)
        whole = parseGlyph(&f[6 + (size_t)(ch - 1) * kGlyphFields], t->glyphs[ch]);
    if (!whole) return false;
    t->family = f[1];
    t->cellHeight = (int)cell, t->averageWidth = (int)average, t->ascent = (int)ascent;
    face = t.release();
    note = f[2];
    return true;
}

// In the process that textLookAhead starts: answers and ends before main. Only a pipe
// on standard output is an asker; a stray setting is ignored.
__attribute__((constructor)) static void answerFaceAhead(void) {
    struct stat out;
    if (getenv(kAheadVariable) == nullptr || fstat(STDOUT_FILENO, &out) != 0 ||
        !S_ISFIFO(out.st_mode))
        return;
    try {
        std::string note;
        TextFace *t = loadFace(1, note);
        _exit(writeAll(STDOUT_FILENO, faceAnswer(t, note)) ? 0 : 1);
    } catch (const std::bad_alloc &) {
        _exit(1);
    }
}

// Whether this process may run on more than one processor: on one, a process of its own
// would only take turns with it.
static bool severalProcessors(void) {
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) > 1;
}

void textLookAhead(void) {
    FaceAhead &A = faceAhead();
    std::lock_guard<std::mutex> guard(A.lock);
    if (A.pid > 0 || !severalProcessors()) return;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    if (pipeEnds[1] == STDOUT_FILENO) { // standard output was closed: it stays with us
        close(pipeEnds[0]), close(pipeEnds[1]);
        return;
    }
    std::string setting;
    std::vector<char *> env;
    try {
        setting = std::string(kAheadVariable) + "=1";
        for (char **e = environ; e && *e; e++) env.push_back(*e);
        env.push_back(setting.data());
        env.push_back(nullptr);
    } catch (const std::bad_alloc &) {
        close(pipeEnds[0]), close(pipeEnds[1]);
        return; // loaded in this process instead
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    char name[] = "blotterwhimsey (face)";
    char *argv[] = {name, nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed) {
        close(pipeEnds[0]);
        return;
    }
    A.pid = pid;
    A.answer = pipeEnds[0];
}

// Closes the answer's pipe and waits for the process, ended first when `stop`.
static void endLookAhead(FaceAhead &A, bool stop) {
    close(A.answer);
    if (stop) kill(A.pid, SIGKILL);
    while (waitpid(A.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    A.pid = -1;
    A.answer = -1;
}

// All that `fd` gives until its end, within `ms` and kAheadLimit bytes.
static bool readWithin(int fd, std::string &data, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char chunk[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)std::max<int64_t>(0, left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false; // an error, or no answer in time
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || data.size() + (size_t)n > kAheadLimit) return false;
        if (n == 0) return true;
        data.append(chunk, (size_t)n);
    }
}

// The face that textLookAhead's process loaded (null for none) with its note; false
// when it has none to give.
static bool faceLoadedAhead(TextFace *&face, std::string &note) {
    FaceAhead &A = faceAhead();
    std::lock_guard<std::mutex> guard(A.lock);
    if (A.pid <= 0) return false;
    std::string data;
    bool whole = false;
    try {
        whole = readWithin(A.answer, data, kAheadWaitMs);
    } catch (const std::bad_alloc &) {
        whole = false; // loaded in this process, if memory allows
    }
    endLookAhead(A, !whole);
    return whole && parseFaceAnswer(data, face, note);
}

void textForgetLookAhead(void) {
    FaceAhead &A = faceAhead();
    std::lock_guard<std::mutex> guard(A.lock);
    if (A.pid > 0) endLookAhead(A, true);
}

TextFace *textLoad(int /*font*/, int charsize, std::string *note) {
    std::string said;
    TextFace *t = nullptr;
    try {
        charsize = std::clamp(charsize, 1, 10);
        if (charsize != 1 || !faceLoadedAhead(t, said)) t = loadFace(charsize, said);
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
