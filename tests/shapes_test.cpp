// Tests of the shape record, its random values and its drawing, read back from the
// layer's framebuffer.
#include "bgi.h"
#include "shape.h"
#include "testwindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

namespace {

using Points = std::set<std::pair<int, int>>;

// Fixture for the drawing tests: they draw through drawShape and read the result back with
// getpixel. Coordinates are relative to the viewport, so row 0 is window row 30, rows 0 to 569 are
// the drawing area, and rows -30 to -1 are the banner band.
class ShapesTest : public OpenWindowTest {
protected:
    void SetUp() override { resetWindow(0, 30); } // the program's viewport
    // Returns the record by value, so a shape made here needs no shapeDestroy, unlike one from
    // shapeCreate.
    static Shape make(int32_t kind, int32_t x, int32_t y, int32_t size, int32_t color,
                      uint8_t filled) {
        Shape s;
        shapeInit(&s, kind, x, y, size, color, filled);
        return s;
    }
    // Every non-black pixel of the viewport, by colour.
    static Points pixels(int color) {
        // A set rather than a count, so that a test can look up the mirror image of a pixel.
        Points p;
        for (int y = 0; y < 570; y++)
            for (int x = 0; x < 800; x++)
                if (getpixel(x, y) == color) p.insert({x, y});
        return p;
    }
};

// Expected corners of a box centred on (100, 100); right and bottom are the last pixels drawn, not
// one past them.
struct BoxCase {
    int32_t size;
    int left, top, right, bottom;
};

TEST_F(ShapesTest, BoxCornersLieSizeApartWithTheOddPixelRightAndDown) {
    // Half the size, rounded down, goes left and up, and the far corner lies the full size further
    // on. Size 31 starts at 100 - 15 = 85 and ends at 85 + 31 = 116; size 1 starts at 100 and ends
    // at 101.
    const BoxCase cases[] = {{31, 85, 85, 116, 116}, {30, 85, 85, 115, 115}, {1, 100, 100, 101, 101}};
    for (const BoxCase &b : cases) {
        for (uint8_t filled : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "size " << b.size << " filled " << (int)filled);
            clearviewport();
            // A filled shape takes its border from the current colour. Setting it anew for each
            // case matters, because an outline drawn earlier leaves its own colour behind.
            setcolor(LIGHTGREEN);
            drawShape(make(SHAPE_BOX, 100, 100, b.size, RED, filled));
            const int border = filled ? LIGHTGREEN : RED;
            EXPECT_EQ(getpixel(b.left, b.top), border);
            EXPECT_EQ(getpixel(b.right, b.bottom), border);
            EXPECT_EQ(getpixel(b.right, b.top), border);
            EXPECT_EQ(getpixel(b.left - 1, b.top), BLACK);
            EXPECT_EQ(getpixel(b.right + 1, b.bottom), BLACK);
            EXPECT_EQ(getpixel(b.left, b.bottom + 1), BLACK);
            // A box of size 1 is 2 by 2 pixels, all of them border, so there is no inside to
            // check.
            if (b.size > 2) {
                EXPECT_EQ(getpixel(b.left + 1, b.top + 1), filled ? RED : BLACK);
            }
            const int side = b.right - b.left + 1;
            // The total catches gaps and stray pixels that the corner checks miss. Size 31 has a
            // side of 32 pixels: 1024 when filled, 4 * 32 - 4 = 124 as an outline, since the four
            // corners belong to two sides each.
            EXPECT_EQ(drawingAreaNotBlack(), filled ? side * side : 4 * side - 4);
        }
    }
}

// Here size is the vertical radius; xRadius is the expected horizontal one, equal to it for a
// circle and double for an ellipse.
struct OvalCase {
    const char *name;
    int32_t kind, size;
    int xRadius;
};

TEST_F(ShapesTest, CirclesAndEllipsesHaveTheirRadiiWhateverTheFill) {
    const OvalCase cases[] = {
        {"circle", SHAPE_CIRCLE, 50, 50},
        {"ellipse", SHAPE_ELLIPSE, 40, 80},
        {"kind 2 draws as an ellipse", 2, 40, 80},
        {"kind -7 draws as an ellipse", -7, 40, 80},
        {"kind 99 draws as an ellipse", 99, 40, 80},
    };
    for (const OvalCase &c : cases) {
        for (uint8_t filled : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << " filled " << (int)filled);
            clearviewport();
            setcolor(WHITE);
            drawShape(make(c.kind, 200, 150, c.size, MAGENTA, filled));
            // When filled, this holds the inside without the white border; otherwise it is the
            // outline itself. It cannot be empty unnoticed, as the checks below need magenta at
            // the centre or at the ends of the radii.
            const Points drawn = pixels(MAGENTA);
            const int border = filled ? WHITE : MAGENTA;
            EXPECT_EQ(getpixel(200 + c.xRadius, 150), border);
            EXPECT_EQ(getpixel(200 - c.xRadius, 150), border);
            EXPECT_EQ(getpixel(200, 150 + c.size), border);
            EXPECT_EQ(getpixel(200, 150 - c.size), border);
            EXPECT_EQ(getpixel(200 + c.xRadius + 1, 150), BLACK);
            EXPECT_EQ(getpixel(200, 150 - c.size - 1), BLACK);
            EXPECT_EQ(getpixel(200, 150), filled ? MAGENTA : BLACK);
            // Every pixel of the shape's colour lies within its radii, and mirrored
            // about the centre it is one of them too.
            int outside = 0, unmirrored = 0;
            // Mirroring about the centre (200, 150) takes x to 400 - x and y to 300 - y, so (250,
            // 150) pairs with (150, 150).
            for (const auto &[x, y] : drawn) {
                outside += std::abs(x - 200) > c.xRadius || std::abs(y - 150) > c.size;
                unmirrored += drawn.count({400 - x, y}) == 0 || drawn.count({x, 300 - y}) == 0;
            }
            EXPECT_EQ(outside, 0) << "pixels beyond the radii";
            EXPECT_EQ(unmirrored, 0) << "pixels without their mirror image";
        }
    }
}

// The order of the calls is the point here: the outline colour is drawing state that carries over
// from one drawShape to the next.
TEST_F(ShapesTest, FilledBorderTakesTheLatestOutlineColour) {
    drawShape(make(SHAPE_CIRCLE, 100, 100, 30, RED, 1));
    EXPECT_EQ(getpixel(130, 100), WHITE) << "before any outline shape the border is white";
    EXPECT_EQ(getpixel(100, 100), RED);

    drawShape(make(SHAPE_BOX, 400, 100, 20, LIGHTBLUE, 0));
    // The horizontal radius is 2 * 30 = 60, which puts the border at x = 260.
    drawShape(make(SHAPE_ELLIPSE, 200, 300, 30, RED, 1));
    EXPECT_EQ(getpixel(260, 300), LIGHTBLUE);
    EXPECT_EQ(getpixel(200, 300), RED);

    // An outline shape leaves the fill alone; the next filled shape sets its own.
    drawShape(make(SHAPE_CIRCLE, 600, 300, 20, GREEN, 0));
    // The box's top left corner is (600 - 10, 450 - 10) = (590, 440), and its border is green from
    // the circle just before.
    drawShape(make(SHAPE_BOX, 600, 450, 20, YELLOW, 1));
    EXPECT_EQ(getpixel(600, 450), YELLOW);
    EXPECT_EQ(getpixel(590, 440), GREEN);
}

TEST_F(ShapesTest, ShapesPastTheEdgesAreClipped) {
    // The top of this circle is row 600 - 30 = 570, one past the last visible row, 569.
    drawShape(make(SHAPE_CIRCLE, 800, 600, 30, CYAN, 1));
    EXPECT_EQ(drawingAreaNotBlack(), 0) << "centred 31 rows below the window: nothing shows";
    drawShape(make(SHAPE_CIRCLE, 800, 600, 100, CYAN, 1));
    EXPECT_EQ(getpixel(799, 569), CYAN) << "only the corner inside the viewport shows";
    EXPECT_EQ(getpixel(799, 570), BLACK);
    clearviewport();
    drawShape(make(SHAPE_CIRCLE, 800, 300, 100, CYAN, 1));
    EXPECT_EQ(getpixel(799, 300), CYAN);
    EXPECT_EQ(getpixel(700, 300), WHITE);
    // This box runs from row -50 to row 50, so without clipping it would paint over the banner
    // band.
    drawShape(make(SHAPE_BOX, 100, 0, 100, CYAN, 1));
    EXPECT_EQ(getpixel(100, -1), BLACK) << "the banner band stays untouched";
}

struct ExtremeCase {
    const char *name;
    int32_t kind, x, y, size;
    uint8_t filled;
    int expectedBlue; // viewport pixels in the shape's colour
};

// Values at the ends of the int range draw without overflow, clipped to the viewport:
// a huge fill covers the whole drawing area, a huge outline or a far shape shows nothing.
TEST_F(ShapesTest, ExtremeValuesAreClippedExactly) {
    constexpr int kArea = 800 * 570;
    // The sums for these shapes leave the 32-bit range: the far box would end near x = 3221225471,
    // and the ellipse's horizontal radius is twice INT32_MAX. The far circle just misses, as
    // INT32_MIN + INT32_MAX = -1 is one column left of the area.
    const ExtremeCase cases[] = {
        {"far box", SHAPE_BOX, INT32_MAX, INT32_MIN, INT32_MAX, 1, 0},
        {"box around the area, filled", SHAPE_BOX, 400, 285, INT32_MAX, 1, kArea},
        {"box around the area, outline", SHAPE_BOX, 400, 285, INT32_MAX, 0, 0},
        {"ellipse around the area, filled", SHAPE_ELLIPSE, 0, 0, INT32_MAX, 1, kArea},
        {"ellipse around the area, outline", SHAPE_ELLIPSE, 0, 0, INT32_MAX, 0, 0},
        {"circle around the area, filled", SHAPE_CIRCLE, 400, 285, INT32_MAX, 1, kArea},
        {"far circle", SHAPE_CIRCLE, INT32_MIN, INT32_MIN, INT32_MAX, 1, 0},
    };
    for (const ExtremeCase &c : cases) {
        SCOPED_TRACE(c.name);
        clearviewport();
        // Without this, a filled shape following a blue outline would get a blue border, which the
        // count could not tell from its fill.
        setcolor(WHITE);
        drawShape(make(c.kind, c.x, c.y, c.size, BLUE, c.filled));
        int blue = 0, other = 0, band = 0;
        for (int y = -30; y < 570; y++)
            for (int x = 0; x < 800; x++) {
                const int p = getpixel(x, y);
                // The comma keeps both counts in the else branch, so banner pixels go into band
                // alone.
                if (y < 0) band += p != BLACK;
                else blue += p == BLUE, other += p != BLUE && p != BLACK;
            }
        EXPECT_EQ(blue, c.expectedBlue);
        EXPECT_EQ(other, 0) << "nothing but the shape's colour";
        EXPECT_EQ(band, 0) << "the banner band stays untouched";
    }
}

// Any nonzero filled value is stored as 1, here 9; a second shapeInit on the same record
// overwrites the first.
TEST(ShapeRecord, InitStoresValuesAndNormalisesFilled) {
    Shape *s = shapeCreate();
    shapeInit(s, 2, -5, 7, 30, 15, 9);
    EXPECT_EQ(s->kind, 2) << "the kind is stored unchanged";
    EXPECT_EQ(s->x, -5);
    EXPECT_EQ(s->y, 7);
    EXPECT_EQ(s->size, 30);
    EXPECT_EQ(s->color, 15);
    EXPECT_EQ(s->filled, 1);
    shapeInit(s, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(s->filled, 0);
    shapeDestroy(s);
}

TEST(RandomValues, FollowTheRandSequence) {
    // The expected values come from replaying the generator: record rand() after seeding, seed
    // again, then let the code under test draw the same sequence.
    for (unsigned seed : {1u, 42u, 20261222u}) {
        srand(seed);
        int r[6];
        for (int &v : r) v = rand();
        // The seventh value; meeting it again after the call shows that six were used, no more and
        // no fewer.
        const int after = rand();
        srand(seed);
        int32_t kind, x, y, size, color;
        uint8_t filled;
        randomShapeFields(&kind, &x, &y, &size, &color, &filled);
        // The order of the draws is fixed too: x, y, size, filled, kind, colour. The ranges are x
        // 0 to 800, y 30 to 600, size 30 to 266, kind 0 to 2 and colour 1 to 15, which leaves out
        // black.
        EXPECT_EQ(x, r[0] % 801);
        EXPECT_EQ(y, 30 + r[1] % 571);
        EXPECT_EQ(size, 30 + r[2] % 237);
        EXPECT_EQ(filled, r[3] % 2 == 1 ? 1 : 0);
        EXPECT_EQ(kind, r[4] % 3);
        EXPECT_EQ(color, 1 + r[5] % 15);
        EXPECT_EQ(rand(), after) << "exactly six values consumed";
    }
    srand(7);
    const int first = rand(), second = rand();
    srand(7);
    EXPECT_EQ(randomInt(5, 5), 5);
    EXPECT_EQ(rand(), second) << "a one-value range still consumes one value";
    (void)first;

    // The widest range and reversed bounds take one value as well, without overflow.
    srand(11);
    const int r1 = rand(), r2 = rand();
    srand(11);
    // This range has 2^32 values, more than rand() can return, so the remainder leaves r1 as it
    // is; the sum is done in 64 bits.
    EXPECT_EQ(randomInt(INT32_MIN, INT32_MAX), (int32_t)((int64_t)INT32_MIN + r1));
    // Swapped, the bounds give 3 to 10, which is 8 values.
    EXPECT_EQ(randomInt(10, 3), 3 + r2 % 8) << "bounds in either order";
}

// An empty shape list, released with its shapes after each test; add() appends a filled
// shape of size 20 whose colour (kind + 9) tells the kinds apart on the screen.
class ShapeListTest : public ShapesTest {
protected:
    List *list = nullptr;
    void SetUp() override {
        ShapesTest::SetUp();
        list = listCreate();
    }
    // Frees the shapes along with the list, so a test must not destroy what it passed to add().
    void TearDown() override { listDestroyWithData(list); }
    void add(int32_t kind, int32_t x, int32_t y) {
        Shape *s = shapeCreate();
        shapeInit(s, kind, x, y, 20, kind + 9, 1);
        listInsert(list, s);
    }
    static bool drawnAt(int x, int y) { return getpixel(x, y) != BLACK; }
};

// The two boxes stand at the ends of the list with other kinds between them, so the walk has to go
// on past shapes that do not match.
TEST_F(ShapeListTest, ShowShapesOfKindClearsAndDrawsOnlyThatKind) {
    add(SHAPE_BOX, 100, 100);
    add(SHAPE_CIRCLE, 200, 100);
    add(2, 300, 100);
    add(SHAPE_ELLIPSE, 400, 300);
    add(SHAPE_BOX, 500, 100);
    setcolor(WHITE);
    // A pixel that belongs to no shape, there to show whether the area gets cleared.
    putpixel(700, 500, WHITE);

    showShapesOfKind(list, SHAPE_BOX);
    EXPECT_TRUE(drawnAt(100, 100) && drawnAt(500, 100));
    EXPECT_FALSE(drawnAt(200, 100) || drawnAt(300, 100) || drawnAt(400, 300));
    EXPECT_FALSE(drawnAt(700, 500)) << "the area is cleared first";

    // The walk before this one ran off the end of the list, so this one has to start again from
    // the front.
    showShapesOfKind(list, SHAPE_ELLIPSE);
    EXPECT_TRUE(drawnAt(400, 300));
    EXPECT_FALSE(drawnAt(300, 100)) << "kind 2 is not the ellipse command's kind";
    EXPECT_EQ(list->cursor, nullptr) << "the walk ends past the last item";

    showShapesOfKind(list, 7);
    EXPECT_EQ(drawingAreaNotBlack(), 0);
}

TEST_F(ShapeListTest, DrawAllShapesPaintsOverThePictureInListOrder) {
    add(SHAPE_BOX, 100, 100);
    add(2, 300, 100);
    // The box covers x 90 to 110 and the circle 90 to 130, so (110, 100) is the box's right edge
    // and the circle's centre; its colour tells which was drawn last.
    add(SHAPE_CIRCLE, 110, 100); // overlaps the box, drawn later
    putpixel(700, 500, WHITE);

    drawAllShapes(list, 0);
    drawAllShapes(list, -3);
    EXPECT_FALSE(drawnAt(100, 100)) << "a count of 0 or less draws nothing";

    drawAllShapes(list, listCount(list));
    EXPECT_TRUE(drawnAt(700, 500)) << "nothing is cleared";
    EXPECT_EQ(getpixel(300, 100), 2 + 9) << "kind 2 draws as an ellipse";
    EXPECT_EQ(getpixel(110, 100), SHAPE_CIRCLE + 9) << "the later shape covers the earlier";

    clearviewport();
    // A count of 1 takes the shape added first, the box.
    drawAllShapes(list, 1);
    EXPECT_TRUE(drawnAt(100, 100));
    EXPECT_FALSE(drawnAt(300, 100));

    clearviewport();
    drawAllShapes(list, 1000); // stops at the end of the list
    EXPECT_TRUE(drawnAt(300, 100));
}

TEST_F(ShapeListTest, EmptyListsDrawNothing) {
    // This one pixel tells the two calls apart: drawAllShapes leaves it, so 1 is counted, while
    // showShapesOfKind clears it even with nothing to draw.
    putpixel(10, 10, WHITE);
    drawAllShapes(list, listCount(list));
    EXPECT_EQ(drawingAreaNotBlack(), 1);
    showShapesOfKind(list, SHAPE_BOX);
    EXPECT_EQ(drawingAreaNotBlack(), 0);
}

TEST_F(ShapeListTest, ShowShapeClearsAndDrawsItAlone) {
    putpixel(10, 10, WHITE);
    const Shape s = make(SHAPE_BOX, 400, 300, 10, GREEN, 0);
    showShape(&s);
    EXPECT_EQ(getpixel(10, 10), BLACK);
    // Size 10 spans 395 to 405, a side of 11 pixels, so the outline has 40.
    EXPECT_EQ(drawingAreaNotBlack(), 4 * 11 - 4);
}

} // namespace
