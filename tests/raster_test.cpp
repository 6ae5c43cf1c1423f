// Tests of the drawing core on a small canvas: exact pixels, untouched surroundings,
// clipping, and figures far larger than the surface.
#include "draw/raster.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <utility>

namespace {

using Points = std::set<std::pair<int, int>>; // window coordinates

// A 64x48 surface with the viewport from (8, 8) to (55, 39), clipping on.
struct RasterTest : ::testing::Test {
    Canvas c;
    void SetUp() override {
        canvasReset(c, 64, 48);
        canvasSetViewport(c, 8, 8, 55, 39, true);
    }
    int at(int wx, int wy) const { return c.pixels[(size_t)wy * c.width + wx]; }
    Points pixelsOf(int color) const {
        Points p;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                if (at(x, y) == color) p.insert({x, y});
        return p;
    }
    int countNot(int color) const { return c.width * c.height - (int)pixelsOf(color).size(); }
    // Nothing outside the viewport was written.
    void expectOutsideViewportBlack() const {
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                if (x < 8 || x > 55 || y < 8 || y > 39) {
                    ASSERT_EQ(at(x, y), 0) << x << "," << y;
                }
    }
};

TEST_F(RasterTest, RectangleOutlineHasInclusiveCornersAndNothingElse) {
    c.color = 9;
    rasterRectangle(c, 2, 3, 6, 5); // window (10, 11) to (14, 13)
    Points expected;
    for (int x = 10; x <= 14; x++) expected.insert({x, 11}), expected.insert({x, 13});
    expected.insert({10, 12});
    expected.insert({14, 12});
    EXPECT_EQ(pixelsOf(9), expected);
    EXPECT_EQ(countNot(0), (int)expected.size());
}

TEST_F(RasterTest, ClippingKeepsDrawingInsideTheViewportOrTheSurface) {
    c.color = 5;
    rasterRectangle(c, -20, -20, 100, 10); // crosses three viewport edges
    expectOutsideViewportBlack();
    EXPECT_EQ(at(8, 18), 5);  // bottom edge, row 10 of the viewport, from its left end
    EXPECT_EQ(at(55, 18), 5); // ... to its right end
    EXPECT_EQ(at(8, 8), 0);   // the left side lies outside the viewport

    // Without clipping only the surface bounds the figure.
    c.clip = false;
    c.color = 7;
    rasterRectangle(c, -8, -8, 100, -6);
    EXPECT_EQ(at(0, 0), 7);
    EXPECT_EQ(at(63, 2), 7);
}

TEST_F(RasterTest, ClearViewportLeavesTheOutsideAlone) {
    std::fill(c.pixels.begin(), c.pixels.end(), 3);
    rasterClearViewport(c);
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            bool inside = x >= 8 && x <= 55 && y >= 8 && y <= 39;
            ASSERT_EQ(at(x, y), inside ? 0 : 3) << x << "," << y;
        }
}

TEST_F(RasterTest, LinesIncludeBothEndsAndClip) {
    c.color = 2;
    rasterLine(c, 0, 0, 4, 2);
    EXPECT_EQ(pixelsOf(2), (Points{{8, 8}, {9, 9}, {10, 9}, {11, 10}, {12, 10}}));
    rasterLine(c, -1000000000, 5, 1000000000, 5);
    for (int x = 8; x <= 55; x++) EXPECT_EQ(at(x, 13), 2);
    expectOutsideViewportBlack();
}

// A filled box as the shapes draw it: corners in the order TL, TR, BR, BL.
TEST_F(RasterTest, FillPolyBoxIsBorderedSquare) {
    c.color = 9;
    c.fillColor = 4;
    const int box[8] = {2, 2, 8, 2, 8, 8, 2, 8}; // window (10, 10) to (16, 16)
    rasterFillPoly(c, 4, box);
    for (int y = 9; y <= 17; y++)
        for (int x = 9; x <= 17; x++) {
            const bool border = (x == 10 || x == 16) && y >= 10 && y <= 16;
            const bool edge = (y == 10 || y == 16) && x >= 10 && x <= 16;
            const bool inside = x > 10 && x < 16 && y > 10 && y < 16;
            ASSERT_EQ(at(x, y), border || edge ? 9 : inside ? 4 : 0) << x << "," << y;
        }
}

TEST_F(RasterTest, FillPolyConcaveEvenOddAndDegenerate) {
    c.color = 1;
    c.fillColor = 6;
    // A "U": the notch between the arms stays empty.
    const int u[16] = {0, 0, 30, 0, 30, 20, 20, 20, 20, 10, 10, 10, 10, 20, 0, 20};
    rasterFillPoly(c, 8, u);
    EXPECT_EQ(at(8 + 5, 8 + 15), 6);  // left arm
    EXPECT_EQ(at(8 + 25, 8 + 15), 6); // right arm
    EXPECT_EQ(at(8 + 15, 8 + 15), 0); // the notch
    EXPECT_EQ(at(8 + 15, 8 + 5), 6);  // the bar

    canvasReset(c, 64, 48);
    rasterFillPoly(c, 1, u);
    rasterFillPoly(c, 0, nullptr);
    rasterFillPoly(c, -3, u);
    EXPECT_EQ(countNot(0), 0);
}

TEST_F(RasterTest, HugePolygonsFillOnlyTheViewport) {
    c.fillColor = 12;
    c.color = 12;
    const int huge[8] = {INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX};
    rasterFillPoly(c, 4, huge);
    expectOutsideViewportBlack();
    EXPECT_EQ((int)pixelsOf(12).size(), 48 * 32);
}

// Properties every ellipse outline must have, checked over many radii.
struct OutlineCase {
    int rx, ry;
};

class EllipseOutline : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(EllipseOutline, ClosedThinSymmetricAndTouchesItsExtremes) {
    const auto [rx, ry] = GetParam();
    Canvas c;
    canvasReset(c, 2 * rx + 9, 2 * ry + 9);
    const int cx = rx + 4, cy = ry + 4;
    c.color = 15;
    rasterEllipse(c, cx, cy, 0, 360, rx, ry);
    auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < c.width && y < c.height && c.pixels[(size_t)y * c.width + x];
    };
    // Exactly reaches cx +- rx and cy +- ry.
    EXPECT_TRUE(on(cx + rx, cy) && on(cx - rx, cy) && on(cx, cy + ry) && on(cx, cy - ry));
    EXPECT_FALSE(on(cx + rx + 1, cy) || on(cx - rx - 1, cy) || on(cx, cy + ry + 1) ||
                 on(cx, cy - ry - 1));
    EXPECT_FALSE(on(cx, cy)) << "an outline, not a fill";
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            if (!on(x, y)) continue;
            // Symmetric about both axes through the centre.
            ASSERT_TRUE(on(2 * cx - x, y) && on(x, 2 * cy - y)) << x << "," << y;
            // Closed: every pixel has two 8-neighbours on the curve (except tiny figures).
            int neighbours = 0;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) neighbours += (dx || dy) && on(x + dx, y + dy);
            if (rx > 1 && ry > 1) {
                ASSERT_GE(neighbours, 2) << x << "," << y;
                // One pixel wide: no filled 2x2 block.
                ASSERT_FALSE(on(x + 1, y) && on(x, y + 1) && on(x + 1, y + 1)) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Radii, EllipseOutline,
                         ::testing::Values(OutlineCase{1, 1}, OutlineCase{2, 2}, OutlineCase{3, 3},
                                           OutlineCase{5, 5}, OutlineCase{10, 10},
                                           OutlineCase{30, 30}, OutlineCase{50, 50},
                                           OutlineCase{80, 40}, OutlineCase{40, 80},
                                           OutlineCase{266, 133}, OutlineCase{7, 2}),
                         [](const auto &info) {
                             return std::to_string(info.param.rx) + "x" +
                                    std::to_string(info.param.ry);
                         });

TEST_F(RasterTest, FillEllipseBorderIsTheOutlineAndInsideIsFilled) {
    Canvas outline = c;
    outline.color = 9;
    rasterEllipse(outline, 20, 15, 0, 360, 14, 9);

    c.color = 9;
    c.fillColor = 4;
    rasterFillEllipse(c, 20, 15, 14, 9);
    Points border, inside;
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            if (outline.pixels[(size_t)y * c.width + x] == 9) border.insert({x, y});
        }
    EXPECT_EQ(pixelsOf(9), border);
    // Inside: every row between the border's ends is fill colour.
    for (int y = 8 + 15 - 8; y <= 8 + 15 + 8; y++) {
        int left = INT_MAX, right = INT_MIN;
        for (auto [bx, by] : border)
            if (by == y) left = std::min(left, bx), right = std::max(right, bx);
        for (int x = left; x <= right; x++) ASSERT_NE(at(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(at(8 + 20, 8 + 15), 4);
    EXPECT_EQ(countNot(0), (int)(pixelsOf(9).size() + pixelsOf(4).size()));
}

TEST_F(RasterTest, ZeroRadiiGiveLines) {
    c.color = 3;
    rasterEllipse(c, 10, 10, 0, 360, 0, 2);
    EXPECT_EQ(pixelsOf(3), (Points{{18, 16}, {18, 17}, {18, 18}, {18, 19}, {18, 20}}));
    canvasReset(c, 64, 48);
    c.color = 3;
    rasterEllipse(c, 10, 10, 0, 360, 0, 0);
    EXPECT_EQ(pixelsOf(3), (Points{{10, 10}}));
}

TEST_F(RasterTest, PartialArcKeepsItsQuadrant) {
    c.color = 11;
    rasterEllipse(c, 24, 16, 0, 90, 10, 10); // upper right quarter
    const Points arc = pixelsOf(11);
    ASSERT_FALSE(arc.empty());
    for (auto [x, y] : arc) EXPECT_TRUE(x >= 8 + 24 && y <= 8 + 16) << x << "," << y;
}

TEST_F(RasterTest, HugeEllipsesStayInsideTheViewport) {
    c.color = 14;
    c.fillColor = 2;
    // Centred in the viewport: the fill covers all of it and no border shows.
    rasterFillEllipse(c, 24, 16, INT_MAX, INT_MAX);
    expectOutsideViewportBlack();
    EXPECT_EQ((int)pixelsOf(2).size(), 48 * 32);

    // Centred on the viewport's corner: the outline far away, nothing visible.
    canvasReset(c, 64, 48);
    canvasSetViewport(c, 8, 8, 55, 39, true);
    c.color = 14;
    rasterEllipse(c, 0, 0, 0, 360, 1000000000, 1000000000);
    rasterEllipse(c, INT_MIN, INT_MAX, 0, 360, INT_MAX, INT_MAX);
    expectOutsideViewportBlack();
    EXPECT_EQ(countNot(0), 0);

    // An outline that crosses the viewport: a thin curve, not a fill.
    rasterEllipse(c, 24, 16 + 1000000, 0, 360, 1000000, 1000000);
    const int drawn = (int)pixelsOf(14).size();
    EXPECT_GT(drawn, 40);
    EXPECT_LT(drawn, 80);
    expectOutsideViewportBlack();
}

struct HalfWidthCase {
    int64_t rx, ry, dy, expected;
};

// Expected values from the defining inequality, worked out with exact integers.
TEST(EllipseHalfWidth, ExactForSmallAndHugeRadii) {
    const HalfWidthCase cases[] = {
        {50, 50, 0, 50},
        {50, 50, 50, 7},   // floor(50.5 * sqrt(1 - (50/50.5)^2)) = 7
        {50, 50, 51, -1},  // beyond the figure
        {80, 40, 20, 69},  // floor(80.5 * sqrt(1 - (20/40.5)^2)) = 69
        {0, 5, 3, 0},
        {INT_MAX, INT_MAX, 0, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX, 46340},
        {2147483648LL, 2147483648LL, 2147483000LL, 1668917},
    };
    for (const HalfWidthCase &hw : cases) {
        EXPECT_EQ(ellipseHalfWidth(hw.rx, hw.ry, hw.dy), hw.expected)
            << hw.rx << " " << hw.ry << " " << hw.dy;
        EXPECT_EQ(ellipseHalfWidth(hw.rx, hw.ry, -hw.dy), hw.expected);
    }
}

} // namespace

namespace {

// A canvas and its viewport (window coordinates, inclusive) for the tests below, which
// place their figures relative to the viewport's size: the small canvas on which each
// figure is quick to check, and the program's 800x600 window, with a viewport inside it
// and with the program's own viewport, which reaches the surface's edges.
struct Stage {
    const char *name;
    int width, height;
    int x0, y0, x1, y1;
    int shareOfCases; // 1 runs every case, 4 a quarter of them
    int viewWidth() const { return x1 - x0 + 1; }
    int viewHeight() const { return y1 - y0 + 1; }
    bool inView(int wx, int wy) const { return wx >= x0 && wx <= x1 && wy >= y0 && wy <= y1; }
    void reset(Canvas &c, bool clip = true) const {
        canvasReset(c, width, height);
        canvasSetViewport(c, x0, y0, x1, y1, clip);
    }
};

// The clipping test's own canvas, beside the 800x600 window with a viewport ten times its
// size and with the program's viewport.
const Stage kClipStages[] = {{"200x200", 200, 200, 50, 50, 149, 149, 1},
                             {"800x600 inner", 800, 600, 200, 100, 599, 499, 4},
                             {"800x600 program", 800, 600, 0, 30, 799, 599, 4}};
// The exact-pixel tests' canvas, and the 800x600 window as above.
const Stage kExactStages[] = {{"100x80", 100, 80, 30, 25, 69, 54, 1},
                              {"800x600 inner", 800, 600, 200, 150, 599, 449, 8},
                              {"800x600 program", 800, 600, 0, 30, 799, 599, 8}};

// Clipping must never change which pixels a figure has: drawn into a small viewport,
// it matches the same figure drawn with nothing clipped, inside that viewport.
TEST(RasterClipping, ClippedFiguresMatchUnclippedOnes) {
    for (const Stage &st : kClipStages) {
        srand(2024);
        const int vw = st.viewWidth(), vh = st.viewHeight();
        for (int i = 0; i < 600; i += st.shareOfCases) {
            int x = rand() % (7 * vw) - 3 * vw, y = rand() % (7 * vh) - 3 * vh;
            int rx = rand() % (4 * vw), ry = rand() % (4 * vh);
            if (i >= 400) { // huge figures whose edge crosses the viewport
                rx = 1000 + rand() % 100000000;
                ry = 1000 + rand() % 100000000;
                x = vw + rand() % (vw * 2 / 5);
                y = vh + ry + rand() % (vh * 6 / 5) - vh * 3 / 5;
            }
            const bool filled = i % 2;
            Canvas clipped, whole;
            st.reset(clipped, true);
            st.reset(whole, false);
            for (Canvas *c : {&clipped, &whole}) {
                c->color = 9;
                c->fillColor = 4;
                if (filled)
                    rasterFillEllipse(*c, x, y, rx, ry);
                else
                    rasterEllipse(*c, x, y, 0, 360, rx, ry);
            }
            for (int py = st.y0; py <= st.y1; py++)
                for (int px = st.x0; px <= st.x1; px++)
                    ASSERT_EQ(clipped.pixels[py * st.width + px], whole.pixels[py * st.width + px])
                        << st.name << ": ellipse " << x << "," << y << " r " << rx << "x" << ry
                        << " filled " << filled << " at " << px << "," << py;
        }
    }
}

// The pixels of an ellipse from its definition, one row at a time: in the filled figure
// when |dx| is at most the row's half-width, and an outline pixel when it is the last of
// its row or the row one step farther from the centre no longer covers it.
struct EllipseRowsByDefinition {
    int64_t rx, ry;
    int64_t row = INT64_MIN, width = -1, next = -1; // the row last asked for
    // 0 outside the figure, 1 inside it, 2 on its outline.
    int at(int64_t dx, int64_t dy) {
        dx = std::abs(dx);
        dy = std::abs(dy);
        if (dy > ry) return 0;
        if (dy != row) row = dy, width = ellipseHalfWidth(rx, ry, dy), next = ellipseHalfWidth(rx, ry, dy + 1);
        if (dx > width) return 0;
        return dx == width || dx > next ? 2 : 1;
    }
};

// Outlines of every size placed so that their curve passes close to the viewport, its
// corners included: the rows the drawing skips and the figures it settles as missing
// the viewport entirely must leave exactly the pixels of the definition.
TEST(RasterEllipse, OutlinesNearTheViewportHaveExactlyTheirPixels) {
    for (const Stage &st : kExactStages) {
        srand(77);
        const int vw = st.viewWidth(), vh = st.viewHeight(), reach = 300 * vw / 40;
        for (int i = 0; i < 400; i += st.shareOfCases) {
            const bool huge = i % 2;
            const int64_t rx = huge ? 1000 + rand() % 1000000000 : rand() % reach;
            const int64_t ry = i % 4 == 1 ? rx : huge ? 1000 + rand() % 1000000000 : rand() % reach;
            // A point of the curve put on a viewport corner or anywhere in or near it.
            const double angle = (rand() % 3600) * std::numbers::pi / 1800.0;
            const int px = i % 8 < 2 ? (i % 8) * (vw - 1) : rand() % (vw + 20) - 10;
            const int py = i % 8 < 2 ? (i % 8) * (vh - 1) : rand() % (vh + 20) - 10;
            const int cx = px - (int)std::llround(rx * std::cos(angle)) + rand() % 5 - 2;
            const int cy = py - (int)std::llround(ry * std::sin(angle)) + rand() % 5 - 2;
            Canvas c;
            st.reset(c);
            c.color = 12;
            rasterEllipse(c, cx, cy, 0, 360, (int)rx, (int)ry);
            EllipseRowsByDefinition figure{rx, ry};
            for (int wy = 0; wy < st.height; wy++)
                for (int wx = 0; wx < st.width; wx++) {
                    const bool expected =
                        st.inView(wx, wy) &&
                        figure.at(wx - st.x0 - (int64_t)cx, wy - st.y0 - (int64_t)cy) == 2;
                    ASSERT_EQ(c.pixels[wy * st.width + wx] == 12, expected)
                        << st.name << ": ellipse " << cx << "," << cy << " r " << rx << "x" << ry
                        << " at " << wx << "," << wy;
                }
        }
    }
}

// Filled ellipses of every size round a viewport, their centre column left of it, in
// it and right of it, each side of a row cut at the clip columns or wholly past them:
// every pixel is the border where the outline's definition puts one, the fill elsewhere
// inside the figure, and untouched outside it or outside the viewport.
TEST(RasterEllipse, FillsNearTheViewportHaveExactlyTheirPixels) {
    for (const Stage &st : kExactStages) {
        srand(91);
        const int vw = st.viewWidth(), vh = st.viewHeight();
        for (int i = 0; i < 600; i += st.shareOfCases) {
            const int64_t ry = rand() % (3 * vw);
            const int64_t rx = i % 3 == 0 ? ry : i % 3 == 1 ? 2 * ry : rand() % (6 * vw);
            // The centre column: -1 left of the viewport, 0 inside it, 1 right of it.
            const int side = i / 3 % 3 - 1;
            const int cx = side < 0   ? -1 - rand() % (vw * 3 / 2)
                           : side > 0 ? vw + rand() % (vw * 3 / 2)
                                      : rand() % vw;
            const int cy = rand() % (2 * vh + 20) - 25;
            Canvas c;
            st.reset(c);
            c.color = 12;
            c.fillColor = 3;
            rasterFillEllipse(c, cx, cy, (int)rx, (int)ry);
            EllipseRowsByDefinition figure{rx, ry};
            const int colour[3] = {0, 3, 12}; // outside, inside, outline
            for (int wy = 0; wy < st.height; wy++)
                for (int wx = 0; wx < st.width; wx++) {
                    const int part = figure.at(wx - st.x0 - (int64_t)cx, wy - st.y0 - (int64_t)cy);
                    const int expected = st.inView(wx, wy) ? colour[part] : 0;
                    ASSERT_EQ(c.pixels[wy * st.width + wx], expected)
                        << st.name << ": ellipse " << cx << "," << cy << " r " << rx << "x" << ry
                        << " at " << wx << "," << wy;
                }
        }
    }
}

// Boxes, outlined and filled, across each edge and corner of a viewport and wholly
// inside it: the top and bottom rows whole, the sides one pixel wide, the inside filled
// only when asked, nothing outside the viewport. The cases are set for a viewport of
// 40x30 and grown with it on the larger stages, all but the thinnest boxes, which keep
// their size.
TEST(RasterBox, ClippedBoxesHaveExactlyTheirPixels) {
    struct Case {
        int l, t, r, b;
        bool thin; // kept at its size
    };
    const Case cases[] = {
        {5, 5, 20, 15, false},     // inside
        {-10, 5, 20, 15, false},   // left side cut off
        {5, 5, 60, 15, false},     // right side cut off
        {5, -10, 20, 15, false},   // top row cut off
        {5, 5, 20, 40, false},     // bottom row cut off
        {-10, -10, 60, 40, false}, // every side cut off
        {-10, -10, 0, 0, false},   // a corner of the viewport
        {39, 29, 45, 35, false},   // the opposite corner
        {7, 7, 7, 7, true},        // one pixel
        {3, 9, 4, 12, true},       // two columns, no inside
        {-5, 9, 45, 9, false},     // one row across
        {50, 5, 60, 15, false},    // wholly outside
    };
    for (const Stage &st : kExactStages)
        for (const Case &small : cases)
            for (const bool filled : {false, true}) {
                const int sx = st.viewWidth() / 40, sy = st.viewHeight() / 30;
                // Grown about the viewport's far corner where the case starts there.
                auto growX = [&](int v) { return v >= 39 ? st.viewWidth() - 40 + v : v * sx; };
                auto growY = [&](int v) { return v >= 29 ? st.viewHeight() - 30 + v : v * sy; };
                const Case k = small.thin ? small
                                          : Case{growX(small.l), growY(small.t), small.r >= 45 ? growX(small.r) : small.r * sx,
                                                 small.b >= 35 ? growY(small.b) : small.b * sy, false};
                Canvas c;
                st.reset(c);
                c.color = 12;
                c.fillColor = 3;
                if (filled) {
                    const int corners[8] = {k.l, k.t, k.r, k.t, k.r, k.b, k.l, k.b};
                    rasterFillPoly(c, 4, corners);
                } else {
                    rasterRectangle(c, k.l, k.t, k.r, k.b);
                }
                for (int wy = 0; wy < st.height; wy++)
                    for (int wx = 0; wx < st.width; wx++) {
                        const int x = wx - st.x0, y = wy - st.y0;
                        const bool inBox = x >= k.l && x <= k.r && y >= k.t && y <= k.b;
                        const bool edge = x == k.l || x == k.r || y == k.t || y == k.b;
                        const int expected = !st.inView(wx, wy) || !inBox ? 0 : edge ? 12 : filled ? 3 : 0;
                        ASSERT_EQ(c.pixels[wy * st.width + wx], expected)
                            << st.name << ": box " << k.l << "," << k.t << " to " << k.r << ","
                            << k.b << " filled " << filled << " at " << wx << "," << wy;
                    }
            }
}

} // namespace

#include "draw/compat.h"

namespace {

// The 64-bit halves of an exact product and quotient, from the fallback and from the
// compiler's own 128-bit arithmetic (where it has one) alike.
TEST(Compat, WideProductsAndQuotientsAreExact) {
    const uint64_t values[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0x100000000u, 0x123456789ABCDEFu,
                               0x8000000000000000u, 0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFF00000001u};
    for (uint64_t a : values)
        for (uint64_t b : values) {
            const bw::U128 fallback = bw::portable::mulWide(a, b), chosen = bw::mulWide(a, b);
            EXPECT_EQ(fallback.hi, chosen.hi) << a << " * " << b;
            EXPECT_EQ(fallback.lo, chosen.lo) << a << " * " << b;
            EXPECT_EQ(fallback.lo, a * b); // the low half is the wrapped product
            for (uint64_t d : values) {
                if (d <= fallback.hi) continue; // the quotient would not fit in 64 bits
                uint64_t r1, r2;
                const uint64_t q1 = bw::portable::divWide(fallback, d, r1);
                const uint64_t q2 = bw::divWide(fallback, d, r2);
                EXPECT_EQ(q1, q2) << a << " * " << b << " / " << d;
                EXPECT_EQ(r1, r2);
                EXPECT_LT(r1, d);
                // q * d + r gives back the product
                const bw::U128 back = bw::portable::mulWide(q1, d);
                const uint64_t lo = back.lo + r1;
                EXPECT_EQ(lo, fallback.lo);
                EXPECT_EQ(back.hi + (lo < back.lo), fallback.hi);
            }
        }
    EXPECT_EQ(bw::portable::mulWide(0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu).hi, 0xFFFFFFFFFFFFFFFEu);
}

uint64_t frameHash(const std::vector<uint8_t> &pixels) { // FNV-1a
    uint64_t h = 1469598103934665603u;
    for (uint8_t p : pixels) h = (h ^ p) * 1099511628211u;
    return h;
}

// 10,000 shapes in the program's ranges, drawn as the program draws them (boxes filled
// with fillpoly, ellipses twice as wide as high, the border in the latest outline's
// colour), from a generator of our own so that the picture is the same everywhere. The
// hash is that of the drawing core whose pixels every test above checks; any change to
// a single pixel of any figure shows here.
TEST(RasterWorkload, TenThousandShapesGiveTheKnownPicture) {
    Canvas c;
    canvasReset(c, 800, 600);
    canvasSetViewport(c, 0, 30, 799, 599, true);
    uint64_t state = 42;
    auto next = [&](int low, int high) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return low + (int)((state >> 33) % (uint64_t)(high - low + 1));
    };
    for (int i = 0; i < 10000; i++) {
        const int x = next(0, 800), y = next(30, 600), size = next(30, 266);
        const bool filled = next(0, 1);
        const int kind = next(0, 2), color = next(1, 15);
        (filled ? c.fillColor : c.color) = (uint8_t)color;
        if (kind == 1) {
            const int l = x - size / 2, t = y - size / 2, r = x + (size + 1) / 2, b = y + (size + 1) / 2;
            const int corners[8] = {l, t, r, t, r, b, l, b};
            if (filled)
                rasterFillPoly(c, 4, corners);
            else
                rasterRectangle(c, l, t, r, b);
        } else {
            const int rx = kind == 0 ? size : 2 * size;
            if (filled)
                rasterFillEllipse(c, x, y, rx, size);
            else
                rasterEllipse(c, x, y, 0, 360, rx, size);
        }
    }
    EXPECT_EQ(frameHash(c.pixels), 17003562171177486386u);
}

} // namespace
