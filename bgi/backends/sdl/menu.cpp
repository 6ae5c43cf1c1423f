// The popup menu's layout and look: light grey entries with black text, the highlighted
// one white on blue, a white and a dark grey edge as a raised panel.
#include "backends/sdl/menu.h"

#include <algorithm>

namespace {

constexpr int kFrame = 2;       // the raised edge, pixels
constexpr int kPadX = 10;       // text's distance from the sides
constexpr int kPadY = 2;        // above and below each entry's text
constexpr int kMinWidth = 120;
constexpr int kArrow = 12;       // the height of an arrow strip of a scrolling menu
constexpr uint8_t kPanel = 7, kText = 0, kLight = 15, kShadow = 8, kHighlight = 1;

void fillRect(CoreOverlay &o, int x0, int y0, int x1, int y1, uint8_t colour) {
    coreOverlayFill(o, x0, y0, x1, y1, colour);
}

} // namespace

// Where the entries start, below the frame and the upper arrow strip.
int entriesTop(const PopupMenu &menu) {
    return menu.top + kFrame + (menu.scrolls ? kArrow : 0);
}

void menuLayout(PopupMenu &menu, const std::vector<std::string> &labels, int x, int y,
                const MenuArea &area, bool highlightFirst) {
    menu.labels = labels;
    menu.rowHeight = coreOverlayLineHeight() + 2 * kPadY;
    int textWidth = 0;
    for (const std::string &label : labels)
        textWidth = std::max(textWidth, coreOverlayTextWidth(label.c_str()));
    menu.width = std::max(kMinWidth, textWidth + 2 * kPadX + 2 * kFrame);
    const int n = (int)labels.size();
    menu.scrolls = n * menu.rowHeight + 2 * kFrame > area.height;
    const int room = area.height - 2 * kFrame - (menu.scrolls ? 2 * kArrow : 0);
    menu.shown = menu.scrolls ? std::clamp(room / menu.rowHeight, 1, n) : n;
    menu.height = menu.shown * menu.rowHeight + 2 * kFrame + (menu.scrolls ? 2 * kArrow : 0);
    menu.first = 0;
    menu.left = std::max(area.left, std::min(x, area.left + area.width - menu.width));
    menu.top = std::max(area.top, std::min(y, area.top + area.height - menu.height));
    menu.highlighted = highlightFirst && n > 0 ? 0 : -1;
}

int menuEntryAt(const PopupMenu &menu, int x, int y) {
    const int inX = x - menu.left - kFrame, inY = y - entriesTop(menu);
    if (menu.rowHeight <= 0 || inX < 0 || inX >= menu.width - 2 * kFrame || inY < 0) return -1;
    const int row = inY / menu.rowHeight;
    return row < menu.shown ? menu.first + row : -1;
}

int menuArrowAt(const PopupMenu &menu, int x, int y) {
    const int inX = x - menu.left - kFrame;
    if (!menu.scrolls || inX < 0 || inX >= menu.width - 2 * kFrame) return 0;
    const int upper = menu.top + kFrame, lower = entriesTop(menu) + menu.shown * menu.rowHeight;
    if (y >= upper && y < upper + kArrow) return -1;
    if (y >= lower && y < lower + kArrow) return 1;
    return 0;
}

void menuScroll(PopupMenu &menu, int rows) {
    const int last = std::max(0, (int)menu.labels.size() - menu.shown);
    menu.first = std::clamp(menu.first + rows, 0, last);
}

void menuHighlight(PopupMenu &menu, int entry) {
    const int n = (int)menu.labels.size();
    if (n == 0) return;
    menu.highlighted = std::clamp(entry, 0, n - 1);
    if (menu.highlighted < menu.first) menu.first = menu.highlighted;
    if (menu.highlighted >= menu.first + menu.shown) menu.first = menu.highlighted - menu.shown + 1;
}

void menuMoveHighlight(PopupMenu &menu, int steps) {
    const int n = (int)menu.labels.size();
    if (n == 0 || steps == 0) return;
    int at = menu.highlighted;
    if (at < 0) at = steps > 0 ? -1 : n;
    menuHighlight(menu, ((at + steps) % n + n) % n);
}

namespace {

// An arrow strip's triangle, pointing up (`up`) or down, dark while there is more to
// scroll to that way and greyed once there is none.
void drawArrow(CoreOverlay &canvas, const PopupMenu &menu, int stripTop, bool up, bool more) {
    const int centre = menu.left + menu.width / 2;
    constexpr int kRows = 5;
    for (int i = 0; i < kRows; i++) {
        const int half = up ? i : kRows - 1 - i;
        const int y = stripTop + (kArrow - kRows) / 2 + i;
        fillRect(canvas, centre - half, y, centre + half, y, more ? kText : kShadow);
    }
}

} // namespace

void menuDraw(const PopupMenu &menu, CoreOverlay &overlay) {
    const int x0 = menu.left, y0 = menu.top;
    const int x1 = x0 + menu.width - 1, y1 = y0 + menu.height - 1;
    fillRect(overlay, x0, y0, x1, y1, kShadow);
    fillRect(overlay, x0, y0, x1 - 1, y1 - 1, kLight);
    fillRect(overlay, x0 + 1, y0 + 1, x1 - 1, y1 - 1, kPanel);
    if (menu.scrolls) {
        drawArrow(overlay, menu, y0 + kFrame, true, menu.first > 0);
        drawArrow(overlay, menu, entriesTop(menu) + menu.shown * menu.rowHeight, false,
                  menu.first + menu.shown < (int)menu.labels.size());
    }
    for (int i = menu.first; i < menu.first + menu.shown && i < (int)menu.labels.size(); i++) {
        const int top = entriesTop(menu) + (i - menu.first) * menu.rowHeight;
        const bool lit = i == menu.highlighted;
        if (lit) fillRect(overlay, x0 + kFrame, top, x1 - kFrame, top + menu.rowHeight - 1, kHighlight);
        coreOverlayText(overlay, x0 + kFrame + kPadX, top + kPadY, menu.labels[i].c_str(),
                        lit ? kLight : kText);
    }
}
