// The rectangle that the layer's drawing calls report as changed, read on an offscreen
// canvas: every pixel a call changes lies inside it, and it stays as small as the call.
#include "core/backend.h"
#include "bgi.h"
#include "bgitest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The canvas holds one byte a pixel in rows of kWidth bytes, so pixel (x, y) is at y * kWidth + x.
constexpr int kWidth = 160, kHeight = 120;

// Each test gets a new canvas with no change pending, so the first area it takes comes from its
// own calls alone.
class DamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(bgiInitOffscreen(kWidth, kHeight), 0);
        coreTakeDamage(false, nullptr, nullptr); // the fresh canvas counts as changed
    }
    void TearDown() override { closegraph(); }
};

// The right and bottom edges are exclusive, so an area of zero width or height contains no pixel,
// and any change then counts as outside.
bool inside(const CoreArea &a, int x, int y) {
    return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

// Runs `call` and fails for every pixel it changed outside the reported area.
CoreArea expectChangesInside(const std::function<void()> &call, const std::string &what) {
    // A copy, since the call draws into these same pixels; the later look at the canvas can be a
    // reference. Only pixels whose value differs are seen: drawing a colour over itself goes
    // unnoticed here.
    const std::vector<uint8_t> before = bgiCanvas().pixels;
    call();
    // Taking the area also empties it, so the next call's area starts afresh. An area left over
    // from an earlier call would hide a report that is too small.
    const CoreArea area = coreTakeDamage(false, nullptr, nullptr);
    const std::vector<uint8_t> &after = bgiCanvas().pixels;
    int outside = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if (before[(size_t)y * kWidth + x] != after[(size_t)y * kWidth + x] && !inside(area, x, y))
                outside++;
    EXPECT_EQ(outside, 0) << what << ": area " << area.x << "," << area.y << " " << area.width
                          << "x" << area.height;
    return area;
}

// Both ends are included: randomIn(1, 15) gives 15 different values. hi must not be below lo, or
// the remainder could be taken by zero.
int randomIn(int lo, int hi) { return lo + rand() % (hi - lo + 1); }

// Every drawing call with random values, many beyond the canvas, under random viewports
// with and without clipping.
TEST_F(DamageTest, EveryChangedPixelIsInsideTheReportedArea) {
    // A fixed seed repeats the same calls on every run of one build, so the number in a failure
    // message leads back to the same call.
    srand(7);
    for (int i = 0; i < 3000; i++) {
        const int left = randomIn(-20, 150), top = randomIn(-20, 110);
        setviewport(left, top, left + randomIn(0, 120), top + randomIn(0, 90), rand() % 4 != 0);
        setcolor(randomIn(1, 15));
        setfillstyle(SOLID_FILL, randomIn(1, 15));
        const int x = randomIn(-60, 220), y = randomIn(-60, 180);
        // Offsets of either sign give rectangles and lines with swapped ends, and ellipses with
        // negative radii and angles.
        const int a = randomIn(-70, 70), b = randomIn(-70, 70);
        int points[8] = {x, y, x + a, y, x + a, y + b, x - b, y + a};
        // The kinds take turns, so each of the eight runs 375 times in 3000 rounds.
        const int kind = i % 8;
        const std::string what = "call " + std::to_string(kind) + " #" + std::to_string(i);
        switch (kind) {
        case 0: expectChangesInside([&] { rectangle(x, y, x + a, y + b); }, what); break;
        case 1: expectChangesInside([&] { line(x, y, x + a, y + b); }, what); break;
        case 2: expectChangesInside([&] { fillpoly(4, points); }, what); break;
        case 3: expectChangesInside([&] { fillellipse(x, y, a, b); }, what); break;
        case 4: expectChangesInside([&] { ellipse(x, y, a, a + b, a, b); }, what); break;
        case 5: expectChangesInside([&] { putpixel(x, y, randomIn(1, 15)); }, what); break;
        case 6: expectChangesInside([&] { ellipse(x, y, 0, 360, a, b); }, what); break;
        default: expectChangesInside([] { clearviewport(); }, what); break;
        }
    }
}

struct AreaCase {
    const char *call;
    std::function<void()> draw;
    CoreArea expected;
};

// Viewport (10, 20)-(109, 99), clipped: each call's area is its own box in window
// coordinates, cut to the viewport.
TEST_F(DamageTest, TheAreaIsTheCallsOwnBoxWithinTheViewport) {
    const int star[6] = {5, 5, 40, 12, 20, 30};
    // The viewport's corner is added and both end pixels count. The rectangle's x runs from 5 to
    // 50, in the window 15 to 60, so 46 wide; its swapped corners change nothing. The line would
    // run from 100 to 310 and is cut at 109, leaving 10. The ellipse around (40, 50) with radii 10
    // and 5 spans 21x11, and its expected area has one pixel more on each side: 23x13 from (29,
    // 44).
    const AreaCase cases[] = {
        {"putpixel", [] { putpixel(3, 4, 9); }, {13, 24, 1, 1}},
        {"rectangle", [] { rectangle(50, 40, 5, 10); }, {15, 30, 46, 31}},
        {"line past the right edge", [] { line(90, 5, 300, 5); }, {100, 25, 10, 1}},
        {"fillpoly", [&] { fillpoly(3, star); }, {15, 25, 36, 26}},
        {"fillellipse", [] { fillellipse(30, 30, 10, 5); }, {29, 44, 23, 13}},
        {"ellipse, negative radii", [] { ellipse(30, 30, 0, 360, -10, -5); }, {29, 44, 23, 13}},
        {"clearviewport", [] { clearviewport(); }, {10, 20, 100, 80}},
        {"wholly outside", [] { rectangle(-50, -50, -40, -40); }, {0, 0, 0, 0}},
    };
    for (const AreaCase &c : cases) {
        setviewport(10, 20, 109, 99, 1);
        c.draw();
        const CoreArea got = coreTakeDamage(false, nullptr, nullptr);
        // An empty area may carry any position and even one nonzero extent. Each field is
        // therefore compared as 0 when the area is empty, and the case wholly outside needs no
        // particular form of emptiness.
        EXPECT_EQ(got.width == 0 || got.height == 0 ? 0 : got.x, c.expected.x) << c.call;
        EXPECT_EQ(got.width == 0 || got.height == 0 ? 0 : got.y, c.expected.y) << c.call;
        EXPECT_EQ(got.height == 0 ? 0 : got.width, c.expected.width) << c.call;
        EXPECT_EQ(got.width == 0 ? 0 : got.height, c.expected.height) << c.call;
    }
}

TEST_F(DamageTest, CallsWidenOneAreaUntilItIsTakenAndWholeTakesEverything) {
    putpixel(5, 6, 1);
    putpixel(50, 60, 2);
    // One box around both pixels, ends included: x from 5 to 50 is 46 wide, y from 6 to 60 is 55
    // high.
    CoreArea got = coreTakeDamage(false, nullptr, nullptr);
    EXPECT_EQ(got.x, 5);
    EXPECT_EQ(got.y, 6);
    EXPECT_EQ(got.width, 46);
    EXPECT_EQ(got.height, 55);
    got = coreTakeDamage(false, nullptr, nullptr);
    // The product is 0 when either extent is, which is enough for an empty area.
    EXPECT_EQ(got.width * got.height, 0) << "taken once already";
    // The flag asks for the whole canvas, even though the area was emptied just before.
    got = coreTakeDamage(true, nullptr, nullptr);
    EXPECT_EQ(got.x, 0);
    EXPECT_EQ(got.y, 0);
    EXPECT_EQ(got.width, kWidth);
    EXPECT_EQ(got.height, kHeight);
}

struct Seen {
    int calls = 0;
    CoreArea area{};
    std::vector<uint8_t> rows; // the area's pixels, row by row
};

// The pointer is to the canvas's first pixel, not the area's, so the area's offset is added here.
// The rows are packed without the stride's gaps: pixel (x, y) of the area ends up at y *
// area.width + x.
void remember(const uint8_t *pixels, int stride, const CoreArea &area, void *context) {
    Seen &seen = *(Seen *)context;
    seen.calls++;
    seen.area = area;
    for (int y = area.y; y < area.y + area.height; y++)
        seen.rows.insert(seen.rows.end(), pixels + (size_t)y * stride + area.x,
                         pixels + (size_t)y * stride + area.x + area.width);
}

TEST_F(DamageTest, TheConverterGetsTheAreasPixelsAndIsNotCalledForNothing) {
    setfillstyle(SOLID_FILL, 12);
    setcolor(12);
    // A dot of colour 4 in an ellipse of colour 12, with background at the corners, gives the area
    // differing pixels, so rows copied from a wrong offset show.
    fillellipse(40, 30, 3, 2);
    putpixel(40, 30, 4);
    Seen seen;
    const CoreArea got = coreTakeDamage(false, remember, &seen);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.area.x, got.x);
    EXPECT_EQ(seen.area.width, got.width);
    // The size is asserted before the loop indexes the rows. No viewport is set in this test, so
    // getpixel takes the same window coordinates as the area.
    ASSERT_EQ(seen.rows.size(), (size_t)got.width * got.height);
    for (int y = 0; y < got.height; y++)
        for (int x = 0; x < got.width; x++)
            EXPECT_EQ(seen.rows[(size_t)y * got.width + x], getpixel(got.x + x, got.y + y));
    coreTakeDamage(false, remember, &seen);
    EXPECT_EQ(seen.calls, 1) << "nothing changed since";
}

} // namespace
