// Tests of the framebuffer conversion to 32-bit pixels: the chosen way, the table of pixel
// pairs and the portable loop give table[colour & 15] for every pixel, at any alignment and length, and write
// nothing past the end.
#include "draw/compat.h"
#include "draw/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Entries whose four bytes all differ, so that a byte taken from the wrong plane or the
// wrong pixel shows.
std::vector<uint32_t> testTable() {
    std::vector<uint32_t> t(16);
    for (uint32_t i = 0; i < 16; i++) t[i] = 0x10203040u * (i + 1) ^ (i << 28) ^ (0xA5u << (i % 4 * 8));
    return t;
}

using ConvertFn = void (*)(const uint8_t *, uint32_t *, size_t, const uint32_t *);

struct ConvertCase {
    const char *name;
    ConvertFn fn;
};

// The pair table's way, its table made from the 16 entries as a caller makes it.
void convertThroughPairs(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t *table) {
    uint64_t pairs[256];
    convertPairsMake(table, pairs);
    convertFramePairs(src, dst, n, pairs);
}

class ConvertFrame : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertFrame, AnyAlignmentAndLengthTakesTheTable) {
    const std::vector<uint32_t> table = testTable();
    std::vector<uint8_t> source(4096 + 64);
    for (size_t i = 0; i < source.size(); i++) source[i] = (uint8_t)(i * 37 + i / 256); // all 256 values
    const size_t lengths[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 800, 4095};
    constexpr uint32_t kGuard = 0xDEADBEEF;
    for (size_t srcOffset = 0; srcOffset < 17; srcOffset++)
        for (size_t dstOffset = 0; dstOffset < 5; dstOffset++)
            for (size_t n : lengths) {
                std::vector<uint32_t> out(n + dstOffset + 8, kGuard);
                GetParam().fn(source.data() + srcOffset, out.data() + dstOffset, n, table.data());
                for (size_t i = 0; i < out.size(); i++) {
                    const bool written = i >= dstOffset && i < dstOffset + n;
                    const uint32_t expected =
                        written ? table[source[srcOffset + i - dstOffset] & 15] : kGuard;
                    ASSERT_EQ(out[i], expected) << GetParam().name << ": source offset "
                                                << srcOffset << ", destination offset " << dstOffset
                                                << ", length " << n << ", pixel " << i;
                }
            }
}

TEST_P(ConvertFrame, WholeFrameMatchesThePortableLoop) {
    const std::vector<uint32_t> table = testTable();
    std::vector<uint8_t> frame(800 * 600);
    uint32_t state = 1;
    for (uint8_t &p : frame) p = (uint8_t)((state = state * 1103515245u + 12345u) >> 16);
    std::vector<uint32_t> expected(frame.size()), got(frame.size());
    convertFramePortable(frame.data(), expected.data(), frame.size(), table.data());
    GetParam().fn(frame.data(), got.data(), frame.size(), table.data());
    EXPECT_TRUE(expected == got) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Convert, ConvertFrame,
                         ::testing::Values(ConvertCase{"chosen", convertFrame},
                                           ConvertCase{"pairs", convertThroughPairs},
                                           ConvertCase{"portable", convertFramePortable}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RectCase {
    int bytes, scale, width, height;
};

// A rectangle inside a larger source and destination: each source pixel becomes a
// scale x scale square of its entry's low bytes, and nothing around the target moves.
TEST(ConvertRect, EachPixelBecomesASquareOfItsEntryAndNothingElseIsWritten) {
    const std::vector<uint32_t> table = testTable();
    const RectCase cases[] = {{4, 1, 37, 5}, {4, 2, 19, 4}, {4, 3, 7, 3}, {3, 1, 21, 3},
                              {2, 2, 9, 2},  {1, 1, 33, 4}, {1, 3, 5, 5}, {4, 1, 0, 3},
                              {4, 1, 1, 2},  {4, 1, 8, 3},  {4, 1, 9, 2}, {4, 1, 42, 3}};
    constexpr size_t kSrcStride = 50, kLeft = 3, kTop = 2; // the rectangle's place in the source
    std::vector<uint8_t> source(kSrcStride * 12);
    for (size_t i = 0; i < source.size(); i++) source[i] = (uint8_t)(i * 29 + i / 7);
    for (const RectCase &c : cases) {
        const size_t pitch = (size_t)c.width * c.scale * c.bytes + 13, rows = (size_t)c.height * c.scale;
        std::vector<uint8_t> out(pitch * (rows + 1), 0xEE), want(out.size(), 0xEE);
        for (size_t y = 0; y < rows; y++)
            for (size_t x = 0; x < (size_t)c.width * c.scale; x++) {
                const uint8_t colour = source[(kTop + y / c.scale) * kSrcStride + kLeft + x / c.scale];
                memcpy(&want[y * pitch + x * c.bytes], &table[colour & 15], (size_t)c.bytes);
            }
        convertRect(source.data() + kTop * kSrcStride + kLeft, kSrcStride, c.width, c.height,
                    out.data(), pitch, c.bytes, table.data(), c.scale);
        EXPECT_TRUE(out == want) << c.bytes << " bytes, scale " << c.scale << ", " << c.width << "x"
                                 << c.height;
    }
}

TEST(ConvertMethod, TakesSsse3ExactlyWhenTheProcessorHasItAndPairsInWebAssembly) {
#if defined(BW_HAVE_SSSE3)
    EXPECT_STREQ(convertFrameMethod(), bw::cpuHasSsse3() ? "ssse3" : "portable");
#elif defined(__EMSCRIPTEN__)
    EXPECT_STREQ(convertFrameMethod(), "pairs");
#else
    EXPECT_STREQ(convertFrameMethod(), "portable");
#endif
}

} // namespace
