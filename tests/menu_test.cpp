// The window's popup menu: where it opens, which entry a point or a key reaches, and
// what it draws over the picture.
#include "backends/sdl/menu.h"

#include <gtest/gtest.h>

namespace {

// An entry's index is its place in this list, so the tests below write 3 for the last entry and 4
// for the count; a label added here means changing those numbers too.
const std::vector<std::string> kLabels = {"Save image as...", "Print 2 inches wide...",
                                          "Print 4.5 inches wide...", "Print 7 inches wide..."};

// The drawing tests use a pixel buffer of the same 800x600 size, so menu coordinates index it
// directly.
constexpr MenuArea kWindow{0, 0, 800, 600};

// The overlay's face, where a font is installed.
bool haveFace() { return coreOverlayTextWidth("x") > 0; }

TEST(PopupMenu, OpensAtThePointAndStaysInsideTheWindow) {
    PopupMenu m;
    menuLayout(m, kLabels, 100, 50, kWindow, false);
    EXPECT_EQ(m.left, 100);
    EXPECT_EQ(m.top, 50);
    // The last argument of menuLayout decides this: false leaves no entry highlighted (-1), true
    // starts on entry 0, as the loop below expects.
    EXPECT_EQ(m.highlighted, -1);
    EXPECT_GE(m.height, 4 * m.rowHeight);
    if (haveFace()) {
        EXPECT_GT(m.width, coreOverlayTextWidth("Print 4.5 inches wide..."));
    }
    // In turn: too near both far edges, the right edge only, the bottom only, and a point outside
    // the window to the upper left. The same menu is laid out again each time, so nothing of the
    // previous position may remain.
    const struct { int x, y; } corners[] = {{799, 599}, {790, 10}, {10, 595}, {-20, -30}};
    for (const auto &c : corners) {
        menuLayout(m, kLabels, c.x, c.y, kWindow, true);
        EXPECT_GE(m.left, 0);
        EXPECT_GE(m.top, 0);
        EXPECT_LE(m.left + m.width, 800) << c.x << "," << c.y;
        EXPECT_LE(m.top + m.height, 600) << c.x << "," << c.y;
        EXPECT_EQ(m.highlighted, 0) << "opened from the keyboard: the first entry";
    }
}

TEST(PopupMenu, PointsFindTheirEntry) {
    PopupMenu m;
    menuLayout(m, kLabels, 200, 100, kWindow, false);
    for (int i = 0; i < 4; i++) {
        // Rows start 2 pixels below the menu's top. With rowHeight 20, entry 1 would cover top +
        // 22 to top + 41, and the second check reads that last line.
        const int y = m.top + 2 + i * m.rowHeight;
        EXPECT_EQ(menuEntryAt(m, m.left + 10, y), i);
        EXPECT_EQ(menuEntryAt(m, m.left + m.width - 3, y + m.rowHeight - 1), i);
    }
    // The right and bottom edges are exclusive: left + width is already outside. The last point is
    // the menu's own corner, inside the rectangle but on no entry.
    const struct { int x, y; } outside[] = {{m.left - 1, m.top + 10}, {m.left + m.width, m.top + 10},
                                            {m.left + 10, m.top - 1}, {m.left + 10, m.top + m.height},
                                            {m.left, m.top}};
    for (const auto &p : outside) EXPECT_EQ(menuEntryAt(m, p.x, p.y), -1) << p.x << "," << p.y;
}

TEST(PopupMenu, KeysMoveTheHighlightRound) {
    PopupMenu m;
    menuLayout(m, kLabels, 0, 0, kWindow, false);
    menuMoveHighlight(m, 1);
    EXPECT_EQ(m.highlighted, 0) << "down from none: the first";
    menuMoveHighlight(m, -1);
    EXPECT_EQ(m.highlighted, 3) << "up from the first: the last";
    menuMoveHighlight(m, 1);
    EXPECT_EQ(m.highlighted, 0) << "down from the last: the first";
    // Set by hand, because moving wraps among the entries and does not return to none. Plain
    // wrapping from -1 would give (-1 - 1 + 4) % 4 = 2, so "none" needs its own case to reach 3.
    m.highlighted = -1;
    menuMoveHighlight(m, -1);
    EXPECT_EQ(m.highlighted, 3) << "up from none: the last";
    // Never laid out, so it has no entries; wrapping by a count of zero would divide by zero.
    PopupMenu empty;
    menuMoveHighlight(empty, 1);
    EXPECT_EQ(empty.highlighted, -1);
}

TEST(PopupMenu, DrawsOnlyItsOwnRectangleAndMarksTheHighlight) {
    std::vector<uint8_t> pixels(800 * 600, 4); // a picture of one colour
    PopupMenu m;
    menuLayout(m, kLabels, 300, 200, kWindow, false);
    m.highlighted = 2;
    CoreOverlay overlay{&pixels, 800, 600};
    menuDraw(m, overlay);
    int lit = 0, text = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            const uint8_t v = pixels[(size_t)y * 800 + x];
            const bool inside = x >= m.left && x < m.left + m.width && y >= m.top && y < m.top + m.height;
            if (!inside) {
                // ASSERT ends the test at the first stray pixel instead of reporting thousands.
                ASSERT_EQ(v, 4) << "outside the menu at " << x << "," << y;
            }
            const int entry = menuEntryAt(m, x, y);
            if (v == 1) {
                // Colour 1 may appear only where menuEntryAt reports the highlighted entry, which
                // ties the drawing to the hit test.
                EXPECT_EQ(entry, 2) << x << "," << y;
                lit++;
            }
            if (v == 0) text++;
        }
    // A lower bound, leaving room for the margins and the label's own pixels: a 200 wide menu with
    // rows of 20 needs 192 * 10 = 1920 of the row's 4000 pixels.
    EXPECT_GE(lit, (m.width - 8) * (m.rowHeight / 2)) << "the highlighted row is blue";
    if (haveFace()) {
        EXPECT_GT(text, 100) << "the other entries' labels are black";
    }
}

// A menu of 42 printers, as a print server with 42 queues gives.
std::vector<std::string> manyLabels() {
    std::vector<std::string> labels;
    for (int i = 0; i < 42; i++) labels.push_back("Print on queue-" + std::to_string(i));
    return labels;
}

TEST(PopupMenu, ALongMenuFitsTheAreaAndScrollsToEveryEntry) {
    const std::vector<std::string> labels = manyLabels();
    PopupMenu m;
    menuLayout(m, labels, 0, 0, kWindow, true);
    ASSERT_TRUE(m.scrolls);
    EXPECT_LE(m.top + m.height, 600) << "the whole menu inside the window";
    EXPECT_LT(m.shown, 42);
    EXPECT_GT(m.shown, 10) << "as many entries as fit";
    for (int i = 0; i < 42; i++) {
        // Highlighting must also scroll, keeping the entry within first to first + shown - 1.
        menuHighlight(m, i); // by key: Home, End, the arrows, the pages
        ASSERT_GE(i, m.first) << "entry " << i << " out of sight";
        ASSERT_LT(i, m.first + m.shown) << "entry " << i << " out of sight";
        const int y = m.top + m.height / 2; // any row shown is found where it is drawn
        const int row = menuEntryAt(m, m.left + 10, y);
        ASSERT_GE(row, m.first);
        ASSERT_LT(row, m.first + m.shown);
    }
    // By mouse: the wheel, or the arrow strips, then a click on the last row shown.
    menuScroll(m, -1000);
    // A step far beyond the 42 entries stops at the first one.
    EXPECT_EQ(m.first, 0);
    EXPECT_EQ(menuArrowAt(m, m.left + 10, m.top + 3), -1);
    EXPECT_EQ(menuArrowAt(m, m.left + 10, m.top + m.height - 4), 1);
    EXPECT_EQ(menuArrowAt(m, m.left + 10, m.top + m.height / 2), 0);
    menuScroll(m, 1000);
    // The largest first is 42 - shown: with 25 rows shown it would be 17.
    EXPECT_EQ(m.first + m.shown, 42) << "scrolled as far as the last entry, no further";
    // Climbs from the bottom line past the arrow strip, where no entry is found, to the last row;
    // the test against top ends the loop if there is none.
    int lastRowY = m.top + m.height - 1;
    while (menuEntryAt(m, m.left + 10, lastRowY) < 0 && lastRowY > m.top) lastRowY--;
    EXPECT_EQ(menuEntryAt(m, m.left + 10, lastRowY), 41);
}

TEST(PopupMenu, StaysInsideThePartOfTheWindowOnTheScreen) {
    // The window half off the screen: only its upper-left 300x200 shows.
    const MenuArea visible{0, 0, 300, 200};
    const struct { int x, y; } clicks[] = {{290, 190}, {250, 10}, {10, 199}, {0, 0}};
    for (const auto &c : clicks) {
        PopupMenu m;
        menuLayout(m, kLabels, c.x, c.y, visible, false);
        EXPECT_GE(m.left, 0);
        EXPECT_GE(m.top, 0);
        EXPECT_LE(m.left + m.width, 300) << c.x << "," << c.y;
        EXPECT_LE(m.top + m.height, 200) << c.x << "," << c.y;
    }
    // Too short for four entries: it scrolls, and shows at least one.
    PopupMenu m;
    menuLayout(m, kLabels, 0, 0, {0, 0, 300, 60}, true);
    EXPECT_TRUE(m.scrolls);
    EXPECT_GE(m.shown, 1);
    EXPECT_LE(m.height, 60);
}

TEST(PopupMenu, AScrolledMenuDrawsTheEntriesShownWithTheHighlightInSight) {
    std::vector<uint8_t> pixels(800 * 600, 4); // a picture of one colour
    PopupMenu m;
    // The temporary list of labels is gone after this statement, so the drawing below must not
    // depend on it.
    menuLayout(m, manyLabels(), 100, 0, kWindow, true);
    menuHighlight(m, 41);
    CoreOverlay overlay{&pixels, 800, 600};
    menuDraw(m, overlay);
    int lit = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
            const uint8_t v = pixels[(size_t)y * 800 + x];
            const bool inside = x >= m.left && x < m.left + m.width && y >= m.top && y < m.top + m.height;
            if (!inside) {
                ASSERT_EQ(v, 4) << "outside the menu at " << x << "," << y;
            }
            if (v == 1) {
                ASSERT_EQ(menuEntryAt(m, x, y), 41) << x << "," << y;
                lit++;
            }
        }
    // Without the scroll to entry 41 no pixel would be lit, and this would fail.
    EXPECT_GE(lit, (m.width - 8) * (m.rowHeight / 2)) << "the last entry, highlighted, shows";
}

} // namespace
