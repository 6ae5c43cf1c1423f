// The popup menu's layout and look: light grey entries with black text, the highlighted
// one white on blue, a white and a dark grey edge as a raised panel.
#include "backends/sdl/menu.h"

#include <algorithm>

namespace {

constexpr int kFrame = 2;       // the raised edge, pixels
constexpr int kPadX = 10;       // text's distance from the sides
constexpr int kPadY = 2;        // above and below each entry's text
constexpr int kMinWidth = 120;
constexpr int kFallbackRow = 19; // a row without a face: the cell of the banner's size
constexpr uint8_t kPanel = 7, kText = 0, kLight = 15, kShadow = 8, kHighlight = 1;

void fillRect(Canvas &c, int x0, int y0, int x1, int y1, uint8_t colour) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, c.width - 1), y1 = std::min(y1, c.height - 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) c.pixels[(size_t)y * c.width + x] = colour;
}

} // namespace

void menuLayout(PopupMenu &menu, const std::vector<std::string> &labels, int x, int y,
                int windowWidth, int windowHeight, TextFace *face, bool highlightFirst) {
    menu.labels = labels;
    menu.rowHeight = (face ? textCellHeight(face) : kFallbackRow) + 2 * kPadY;
    int textWidth = 0;
    if (face)
        for (const std::string &label : labels)
            textWidth = std::max(textWidth, ::textWidth(face, label.c_str()));
    menu.width = std::max(kMinWidth, textWidth + 2 * kPadX + 2 * kFrame);
    menu.height = (int)labels.size() * menu.rowHeight + 2 * kFrame;
    menu.left = std::max(0, std::min(x, windowWidth - menu.width));
    menu.top = std::max(0, std::min(y, windowHeight - menu.height));
    menu.highlighted = highlightFirst && !labels.empty() ? 0 : -1;
}

int menuEntryAt(const PopupMenu &menu, int x, int y) {
    const int inX = x - menu.left - kFrame, inY = y - menu.top - kFrame;
    if (menu.rowHeight <= 0 || inX < 0 || inX >= menu.width - 2 * kFrame || inY < 0) return -1;
    const int row = inY / menu.rowHeight;
    return row < (int)menu.labels.size() ? row : -1;
}

void menuMoveHighlight(PopupMenu &menu, int steps) {
    const int n = (int)menu.labels.size();
    if (n == 0 || steps == 0) return;
    int at = menu.highlighted;
    if (at < 0) at = steps > 0 ? -1 : n;
    menu.highlighted = ((at + steps) % n + n) % n;
}

void menuDraw(const PopupMenu &menu, Canvas &canvas, TextFace *face) {
    const int x0 = menu.left, y0 = menu.top;
    const int x1 = x0 + menu.width - 1, y1 = y0 + menu.height - 1;
    fillRect(canvas, x0, y0, x1, y1, kShadow);
    fillRect(canvas, x0, y0, x1 - 1, y1 - 1, kLight);
    fillRect(canvas, x0 + 1, y0 + 1, x1 - 1, y1 - 1, kPanel);
    const Rect view = canvas.view;
    const bool clip = canvas.clip;
    const uint8_t colour = canvas.color;
    canvasSetViewport(canvas, 0, 0, canvas.width - 1, canvas.height - 1, true);
    for (int i = 0; i < (int)menu.labels.size(); i++) {
        const int top = y0 + kFrame + i * menu.rowHeight;
        const bool lit = i == menu.highlighted;
        if (lit) fillRect(canvas, x0 + kFrame, top, x1 - kFrame, top + menu.rowHeight - 1, kHighlight);
        canvas.color = lit ? kLight : kText;
        if (face) textDraw(canvas, face, x0 + kFrame + kPadX, top + kPadY, menu.labels[i].c_str());
    }
    canvas.view = view;
    canvas.clip = clip;
    canvas.color = colour;
}
