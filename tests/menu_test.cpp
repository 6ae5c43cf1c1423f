// The window's popup menu: where it opens, which entry a point or a key reaches, and
// what it draws over the picture.
#include "backends/sdl/menu.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kLabels = {"Save image as...", "Print 2 inches wide...",
                                          "Print 4.5 inches wide...", "Print 7 inches wide..."};

struct Face {
    TextFace *face = textLoad(0, 1);
    ~Face() { textRelease(face); }
};

TEST(PopupMenu, OpensAtThePointAndStaysInsideTheWindow) {
    Face f;
    PopupMenu m;
    menuLayout(m, kLabels, 100, 50, 800, 600, f.face, false);
    EXPECT_EQ(m.left, 100);
    EXPECT_EQ(m.top, 50);
    EXPECT_EQ(m.highlighted, -1);
    EXPECT_GE(m.height, 4 * m.rowHeight);
    if (f.face) {
        EXPECT_GT(m.width, textWidth(f.face, "Print 4.5 inches wide..."));
    }
    const struct { int x, y; } corners[] = {{799, 599}, {790, 10}, {10, 595}, {-20, -30}};
    for (const auto &c : corners) {
        menuLayout(m, kLabels, c.x, c.y, 800, 600, f.face, true);
        EXPECT_GE(m.left, 0);
        EXPECT_GE(m.top, 0);
        EXPECT_LE(m.left + m.width, 800) << c.x << "," << c.y;
        EXPECT_LE(m.top + m.height, 600) << c.x << "," << c.y;
        EXPECT_EQ(m.highlighted, 0) << "opened from the keyboard: the first entry";
    }
}

TEST(PopupMenu, PointsFindTheirEntry) {
    PopupMenu m;
    menuLayout(m, kLabels, 200, 100, 800, 600, nullptr, false);
    for (int i = 0; i < 4; i++) {
        const int y = m.top + 2 + i * m.rowHeight;
        EXPECT_EQ(menuEntryAt(m, m.left + 10, y), i);
        EXPECT_EQ(menuEntryAt(m, m.left + m.width - 3, y + m.rowHeight - 1), i);
    }
    const struct { int x, y; } outside[] = {{m.left - 1, m.top + 10}, {m.left + m.width, m.top + 10},
                                            {m.left + 10, m.top - 1}, {m.left + 10, m.top + m.height},
                                            {m.left, m.top}};
    for (const auto &p : outside) EXPECT_EQ(menuEntryAt(m, p.x, p.y), -1) << p.x << "," << p.y;
}

TEST(PopupMenu, KeysMoveTheHighlightRound) {
    PopupMenu m;
    menuLayout(m, kLabels, 0, 0, 800, 600, nullptr, false);
    menuMoveHighlight(m, 1);
    EXPECT_EQ(m.highlighted, 0) << "down from none: the first";
    menuMoveHighlight(m, -1);
    EXPECT_EQ(m.highlighted, 3) << "up from the first: the last";
    menuMoveHighlight(m, 1);
    EXPECT_EQ(m.highlighted, 0) << "down from the last: the first";
    m.highlighted = -1;
    menuMoveHighlight(m, -1);
    EXPECT_EQ(m.highlighted, 3) << "up from none: the last";
    PopupMenu empty;
    menuMoveHighlight(empty, 1);
    EXPECT_EQ(empty.highlighted, -1);
}

TEST(PopupMenu, DrawsOnlyItsOwnRectangleAndMarksTheHighlight) {
    Face f;
    Canvas c;
    canvasReset(c, 800, 600);
    c.pixels.assign(c.pixels.size(), 4);
    canvasSetViewport(c, 0, 30, 799, 599, true);
    c.color = 14;
    PopupMenu m;
    menuLayout(m, kLabels, 300, 200, 800, 600, f.face, false);
    m.highlighted = 2;
    menuDraw(m, c, f.face);
    int lit = 0, text = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            const uint8_t v = c.pixels[(size_t)y * 800 + x];
            const bool inside = x >= m.left && x < m.left + m.width && y >= m.top && y < m.top + m.height;
            if (!inside) {
                ASSERT_EQ(v, 4) << "outside the menu at " << x << "," << y;
            }
            const int entry = menuEntryAt(m, x, y);
            if (v == 1) {
                EXPECT_EQ(entry, 2) << x << "," << y;
                lit++;
            }
            if (v == 0) text++;
        }
    EXPECT_GE(lit, (m.width - 8) * (m.rowHeight / 2)) << "the highlighted row is blue";
    if (f.face) {
        EXPECT_GT(text, 100) << "the other entries' labels are black";
    }
    EXPECT_EQ(c.color, 14) << "pens kept";
    EXPECT_EQ(c.view.y0, 30) << "viewport kept";
}

} // namespace
