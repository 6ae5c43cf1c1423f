// The notice over the picture: a short line or two that says what the window's own
// commands did (a picture saved, a print sent), shown for a few seconds by the window
// thread's presents over a copy of the picture, never in the canvas itself. Also the
// wrapping and the shown form of paths that notices and message boxes share.
#include "core/backend.h"
#include "core/layer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Who owns what: every field is guarded by `lock`; `face` is loaded and used by the
// thread that presents (one at a time, under `lock`).
struct Notice {
    std::mutex lock;
    std::string text; // UTF-8; empty when no notice is up
    Clock::time_point ends{};
    TextFace *face = nullptr;
    bool faceLoaded = false;
};

Notice &notice() {
    static Notice *instance = new Notice; // never destroyed, as the layer
    return *instance;
}

// The notice's look: the menu's raised light grey panel with black text, at the
// picture's bottom edge, centred.
constexpr int kFrame = 2, kPadX = 10, kPadY = 6, kMargin = 8, kFallbackRow = 19;
constexpr uint8_t kPanel = 7, kText = 0, kLight = 15, kShadow = 8;

// Whether a notice is up; drops one whose time is over. Under the lock.
bool upNow(Notice &n) {
    if (!n.text.empty() && Clock::now() >= n.ends) n.text.clear();
    return !n.text.empty();
}

void fillRect(Canvas &c, int x0, int y0, int x1, int y1, uint8_t colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, c.width - 1), y1 = std::min(y1, c.height - 1);
    for (int y = y0; y <= y1; y++)
        std::fill(c.pixels.begin() + (ptrdiff_t)y * c.width + x0,
                  c.pixels.begin() + (ptrdiff_t)y * c.width + x1 + 1, colour);
}

// The length in bytes of the UTF-8 sequence at `s` (its first byte `lead`), 0 when it
// is not one: a stray continuation, a cut or overlong sequence, a surrogate, above U+10FFFF.
size_t utf8Length(const unsigned char *s, size_t left) {
    const unsigned char lead = s[0];
    if (lead < 0x80) return 1;
    const size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || n > left) return 0;
    for (size_t i = 1; i < n; i++)
        if ((s[i] & 0xC0) != 0x80) return 0;
    if (n == 3 && lead == 0xE0 && s[1] < 0xA0) return 0; // overlong
    if (n == 3 && lead == 0xED && s[1] >= 0xA0) return 0; // a surrogate
    if (n == 4 && lead == 0xF0 && s[1] < 0x90) return 0; // overlong
    if (n == 4 && lead == 0xF4 && s[1] >= 0x90) return 0; // beyond U+10FFFF
    return n;
}

// The code point of a valid UTF-8 sequence of `n` bytes.
uint32_t codePoint(const unsigned char *s, size_t n) {
    if (n == 1) return s[0];
    uint32_t c = s[0] & (0x7F >> n);
    for (size_t i = 1; i < n; i++) c = c << 6 | (s[i] & 0x3F);
    return c;
}

// The pixel width of `text` in `face` (UTF-8, as it will be drawn); a fixed cell without one.
int widthOf(TextFace *face, const std::string &text) {
    const std::string latin1 = coreLatin1(text);
    return face ? textWidth(face, latin1.c_str()) : (int)latin1.size() * 8;
}

struct FaceMeasure {
    TextFace *face;
};

int measureInFace(const std::string &text, void *context) {
    return widthOf(((FaceMeasure *)context)->face, text);
}

int measureInColumns(const std::string &text, void *) {
    int columns = 0;
    for (size_t i = 0; i < text.size(); i++) columns += ((unsigned char)text[i] & 0xC0) != 0x80;
    return columns;
}

// The longest start of `word` (whole UTF-8 characters, at least one) that fits `limit`.
size_t fittingPrefix(const std::string &word, int limit, int (*measure)(const std::string &, void *),
                     void *context) {
    size_t fits = 0;
    for (size_t at = 0; at < word.size();) {
        size_t next = at + 1;
        while (next < word.size() && ((unsigned char)word[next] & 0xC0) == 0x80) next++;
        if (fits > 0 && measure(word.substr(0, next), context) > limit) break;
        fits = at = next;
    }
    return fits;
}

} // namespace

std::vector<std::string> coreWrapText(const std::string &text, int limit,
                                      int (*measure)(const std::string &, void *), void *context) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined, context) <= limit) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        // A word longer than a line (a path, say) is cut where the line is full.
        while (measure(word, context) > limit) {
            const size_t cut = fittingPrefix(word, limit, measure, context);
            lines.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        line = word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

std::string coreWrapColumns(const std::string &text, int columns) {
    std::string wrapped;
    size_t start = 0;
    for (;;) { // each line the text has of its own is wrapped apart
        const size_t end = text.find('\n', start);
        const std::string paragraph = text.substr(start, end == std::string::npos ? end : end - start);
        for (const std::string &line : coreWrapText(paragraph, columns, measureInColumns, nullptr))
            wrapped += (wrapped.empty() ? "" : "\n") + line;
        if (end == std::string::npos) return wrapped;
        start = end + 1;
    }
}

std::string coreShownPath(const char *path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    const unsigned char *s = (const unsigned char *)path;
    const size_t size = strlen(path);
    for (size_t at = 0; at < size;) {
        const size_t n = utf8Length(s + at, size - at);
        if (n == 0 || s[at] < 0x20 || s[at] == 0x7F) {
            shown += std::string("\\x") + kHex[s[at] >> 4] + kHex[s[at] & 15];
            at++;
            continue;
        }
        shown.append(path + at, n);
        at += n;
    }
    return shown;
}

std::string coreLatin1(const std::string &utf8) {
    std::string latin1;
    const unsigned char *s = (const unsigned char *)utf8.data();
    for (size_t at = 0; at < utf8.size();) {
        const size_t n = utf8Length(s + at, utf8.size() - at);
        const uint32_t c = n ? codePoint(s + at, n) : 0xFFFD;
        latin1 += c <= 0xFF ? (char)c : '?';
        at += n ? n : 1;
    }
    return latin1;
}

std::string coreSentence(const std::string &text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\n')) end--;
    std::string sentence = text.substr(0, end);
    if (sentence.empty()) return sentence;
    const char last = sentence.back();
    if (last != '.' && last != '!' && last != '?') sentence += '.';
    return sentence;
}

void coreShowNotice(const std::string &text) {
    Notice &n = notice();
    {
        std::lock_guard<std::mutex> guard(n.lock);
        n.text = coreSentence(text);
        n.ends = Clock::now() + std::chrono::milliseconds(kCoreNoticeMs);
    }
    Layer &L = layer();
    if (!L.windowless && !L.presentPending.exchange(true)) backendPresentSoon();
}

void coreEndNotice(void) {
    Notice &n = notice();
    bool was;
    {
        std::lock_guard<std::mutex> guard(n.lock);
        was = upNow(n);
        n.text.clear();
    }
    Layer &L = layer();
    if (was && !L.windowless && !L.presentPending.exchange(true)) backendPresentSoon();
}

int coreNoticeMsLeft(void) {
    Notice &n = notice();
    std::lock_guard<std::mutex> guard(n.lock);
    if (!upNow(n)) return -1;
    using std::chrono::duration_cast;
    const auto left = duration_cast<std::chrono::milliseconds>(n.ends - Clock::now()).count();
    return (int)std::max<long long>(1, left);
}

std::string coreNoticeText(void) {
    Notice &n = notice();
    std::lock_guard<std::mutex> guard(n.lock);
    return upNow(n) ? n.text : std::string();
}

bool coreDrawNotice(std::vector<uint8_t> &frame, int width, int height) {
    Notice &n = notice();
    std::lock_guard<std::mutex> guard(n.lock);
    if (!upNow(n) || width <= 0 || height <= 0 || frame.size() < (size_t)width * height) return false;
    if (!n.faceLoaded) {
        n.face = textLoad(0, 1);
        n.faceLoaded = true;
    }
    FaceMeasure measure{n.face};
    const int room = std::max(1, width - 2 * (kMargin + kFrame + kPadX));
    const std::vector<std::string> lines = coreWrapText(n.text, room, measureInFace, &measure);
    const int row = n.face ? textCellHeight(n.face) : kFallbackRow;
    int textWidth = 0;
    for (const std::string &line : lines) textWidth = std::max(textWidth, widthOf(n.face, line));
    const int boxWidth = std::min(width, textWidth + 2 * (kFrame + kPadX));
    const int boxHeight = std::min(height, (int)lines.size() * row + 2 * (kFrame + kPadY));
    const int x0 = (width - boxWidth) / 2, y0 = std::max(0, height - kMargin - boxHeight);
    const int x1 = x0 + boxWidth - 1, y1 = y0 + boxHeight - 1;
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.pixels.swap(frame);
    fillRect(canvas, x0, y0, x1, y1, kShadow);
    fillRect(canvas, x0, y0, x1 - 1, y1 - 1, kLight);
    fillRect(canvas, x0 + 1, y0 + 1, x1 - 1, y1 - 1, kPanel);
    canvasSetViewport(canvas, 0, 0, width - 1, height - 1, true);
    canvas.color = kText;
    for (size_t i = 0; i < lines.size() && n.face; i++)
        textDraw(canvas, n.face, x0 + kFrame + kPadX, y0 + kFrame + kPadY + (int)i * row,
                 coreLatin1(lines[i]).c_str());
    frame.swap(canvas.pixels);
    return true;
}
