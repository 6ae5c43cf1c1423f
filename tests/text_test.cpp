// Tests of the banner's text drawing with the installed fonts: its face, its cell and its
// colours.
#include "raster.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

std::vector<uint8_t> drawn(TextFace *face, const char *text) {
    Canvas c;
    canvasReset(c, 800, 60);
    textDraw(c, face, 90, 4, text);
    return c.pixels;
}

// The face loaded ahead on its own thread is the face that textLoad loads at once: the
// same family, cell and pixels. One loaded ahead for another size is not taken.
TEST(Text, AFaceLoadedAheadDrawsAsOneLoadedAtOnce) {
    const char *banner = "| [B]ox || [C]ircle || [E]llipse || [D]raw || [W]ipe || [Q]uit |";
    std::string noteNow, noteAhead;
    TextFace *now = textLoad(9, 1, &noteNow);
    ASSERT_NE(now, nullptr) << "no font installed";
    textLoadAhead(0, 1);
    TextFace *ahead = textLoad(9, 1, &noteAhead);
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(noteAhead, noteNow);
    EXPECT_EQ(textFamily(ahead), textFamily(now));
    EXPECT_EQ(textCellHeight(ahead), 19);
    EXPECT_EQ(drawn(ahead, banner), drawn(now, banner));

    struct Case {
        int aheadSize, askedSize, cell;
    } cases[] = {{2, 1, 19}, {1, 3, 57}, {12, 10, 190}, {0, 1, 19}};
    for (const Case &k : cases) {
        textLoadAhead(0, k.aheadSize);
        TextFace *face = textLoad(9, k.askedSize);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(textCellHeight(face), k.cell) << "ahead " << k.aheadSize << ", asked " << k.askedSize;
        textRelease(face);
    }
    // Nothing is left ahead: the next load is made at once, and is the same face again.
    TextFace *again = textLoad(9, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(drawn(again, banner), drawn(now, banner));
    textRelease(again);
    textRelease(ahead);
    textRelease(now);
}

} // namespace
