// Tests of the banner's text drawing with the installed fonts: its face, its cell and its
// colours.
#include "draw/raster.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The banner style: a Times-compatible face, a 19-pixel cell, stretched to an average
// character width of 11 pixels, drawn in the drawing colour only (no anti-aliasing).
TEST(Text, BannerStyleIsATimesCompatibleFaceAtItsSize) {
    std::string note;
    TextFace *face = textLoad(9, 1, &note);
    ASSERT_NE(face, nullptr) << "no font installed";
    EXPECT_EQ(note, "") << "a Times-compatible face, not a stand-in: " << textFamily(face);
    EXPECT_EQ(textCellHeight(face), 19);
    EXPECT_EQ(textAverageWidth(face), 11);
    // Lower-case text averages about 11 pixels a character once stretched.
    const int width = textWidth(face, "the quick brown fox jumps over the lazy dog");
    EXPECT_GT(width, 43 * 9);
    EXPECT_LT(width, 43 * 13);

    Canvas c;
    canvasReset(c, 800, 40);
    c.color = 14;
    textDraw(c, face, 90, 4, "| [B]ox |");
    int top = 40, bottom = -1, left = 800;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 800; x++) {
            const int p = c.pixels[y * 800 + x];
            ASSERT_TRUE(p == 0 || p == 14) << "only the drawing colour";
            if (p) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x);
        }
    EXPECT_GE(top, 4) << "nothing above the cell";
    EXPECT_LT(bottom, 4 + 19) << "nothing below the cell";
    EXPECT_GE(left, 90);
    textRelease(face);
}

} // namespace
