// Colour numbers to 32-bit pixels: with SSSE3, sixteen pixels at a time, each byte of
// the 16-entry table looked up by pshufb; in WebAssembly two pixels per lookup in a table
// of pixel pairs; elsewhere one table lookup per pixel.
#include "draw/convert.h"

#include "draw/compat.h"

#include <bit>
#include <cstring>

#if defined(BW_HAVE_SSSE3)
#include <tmmintrin.h>
#endif

void convertFramePortable(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]) {
    for (size_t i = 0; i < n; i++) dst[i] = table[src[i] & 15];
}

void convertPairsMake(const uint32_t table[16], uint64_t pairs[256]) {
    for (int i = 0; i < 256; i++) {
        uint32_t two[2] = {table[i & 15], table[i >> 4]};
        memcpy(&pairs[i], two, sizeof two);
    }
}

namespace {

// convertFramePairs into bytes: rows of a rectangle may start anywhere. Eight colour
// numbers are read as one word; its low nibbles, folded in pairs, are four table indices.
void pairsRow(const uint8_t *src, uint8_t *dst, size_t n, const uint64_t pairs[256]) {
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            memcpy(&word, src + i, sizeof word);
            word &= 0x0F0F0F0F0F0F0F0Full;
            word |= word >> 4; // byte 2j: pixel 2j | pixel 2j + 1 << 4
            const uint64_t out[4] = {pairs[word & 0xFF], pairs[word >> 16 & 0xFF],
                                     pairs[word >> 32 & 0xFF], pairs[word >> 48 & 0xFF]};
            memcpy(dst + i * 4, out, sizeof out);
        }
    for (; i + 2 <= n; i += 2)
        memcpy(dst + i * 4, &pairs[(src[i] & 15) | (src[i + 1] & 15) << 4], sizeof(uint64_t));
    if (i < n) // entry c | 0 << 4 starts with table[c]
        memcpy(dst + i * 4, &pairs[src[i] & 15], sizeof(uint32_t));
}

} // namespace

void convertFramePairs(const uint8_t *src, uint32_t *dst, size_t n, const uint64_t pairs[256]) {
    pairsRow(src, (uint8_t *)dst, n, pairs);
}

#if defined(BW_HAVE_SSSE3)

namespace {

// Byte plane p of the table: byte p of each of the 16 entries.
BW_TARGET_SSSE3 __m128i tablePlane(const uint32_t table[16], int p) {
    alignas(16) uint8_t bytes[16];
    for (int i = 0; i < 16; i++) bytes[i] = (uint8_t)(table[i] >> (8 * p));
    return _mm_load_si128((const __m128i *)bytes);
}

BW_TARGET_SSSE3 void convertSsse3(const uint8_t *src, uint32_t *dst, size_t n,
                                  const uint32_t table[16]) {
    const __m128i plane0 = tablePlane(table, 0), plane1 = tablePlane(table, 1);
    const __m128i plane2 = tablePlane(table, 2), plane3 = tablePlane(table, 3);
    const __m128i low4 = _mm_set1_epi8(15);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i index = _mm_and_si128(_mm_loadu_si128((const __m128i *)(src + i)), low4);
        const __m128i b0 = _mm_shuffle_epi8(plane0, index), b1 = _mm_shuffle_epi8(plane1, index);
        const __m128i b2 = _mm_shuffle_epi8(plane2, index), b3 = _mm_shuffle_epi8(plane3, index);
        // Interleave the planes back into pixels: bytes 0,1 then 2,3, then the pairs.
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1), high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low23 = _mm_unpacklo_epi8(b2, b3), high23 = _mm_unpackhi_epi8(b2, b3);
        __m128i *out = (__m128i *)(dst + i);
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(low01, low23));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
    }
    convertFramePortable(src + i, dst + i, n - i, table);
}

bool useSsse3() {
    static const bool has = bw::cpuHasSsse3();
    return has;
}

} // namespace

void convertFrame(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]) {
    if (useSsse3())
        convertSsse3(src, dst, n, table);
    else
        convertFramePortable(src, dst, n, table);
}

const char *convertFrameMethod(void) { return useSsse3() ? "ssse3" : "portable"; }

#elif defined(__EMSCRIPTEN__)
#define BW_CONVERT_PAIRS 1

void convertFrame(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]) {
    uint64_t pairs[256];
    convertPairsMake(table, pairs);
    convertFramePairs(src, dst, n, pairs);
}

const char *convertFrameMethod(void) { return "pairs"; }

#else

void convertFrame(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]) {
    convertFramePortable(src, dst, n, table);
}

const char *convertFrameMethod(void) { return "portable"; }

#endif

namespace {

// One row of pixels of `bytes` each, every one repeated `scale` times.
void convertRow(const uint8_t *src, int width, uint8_t *dst, int bytes, const uint32_t table[16],
                int scale) {
    // The fast way stores whole 32-bit words: only where the row starts on one.
    if (bytes == 4 && scale == 1 && reinterpret_cast<uintptr_t>(dst) % alignof(uint32_t) == 0)
        return convertFrame(src, (uint32_t *)dst, (size_t)width, table);
    for (int x = 0; x < width; x++) {
        const uint32_t pixel = table[src[x] & 15];
        for (int k = 0; k < scale; k++, dst += bytes) memcpy(dst, &pixel, (size_t)bytes);
    }
}

} // namespace

#if defined(BW_CONVERT_PAIRS)
namespace {

// Unscaled 32-bit rectangles, the browser's presents: the pair table made once for all rows.
bool convertRectPairs(const uint8_t *src, size_t srcStride, int width, int height, uint8_t *dst,
                      size_t dstPitch, int bytesPerPixel, const uint32_t table[16], int scale) {
    if (bytesPerPixel != 4 || scale != 1) return false;
    uint64_t pairs[256];
    convertPairsMake(table, pairs);
    for (int y = 0; y < height; y++, src += srcStride, dst += dstPitch)
        pairsRow(src, dst, (size_t)width, pairs);
    return true;
}

} // namespace
#endif

void convertRect(const uint8_t *src, size_t srcStride, int width, int height, uint8_t *dst,
                 size_t dstPitch, int bytesPerPixel, const uint32_t table[16], int scale) {
#if defined(BW_CONVERT_PAIRS)
    if (convertRectPairs(src, srcStride, width, height, dst, dstPitch, bytesPerPixel, table, scale))
        return;
#endif
    const size_t rowBytes = (size_t)width * scale * bytesPerPixel;
    for (int y = 0; y < height; y++, src += srcStride) {
        convertRow(src, width, dst, bytesPerPixel, table, scale);
        // The row's other screen rows are copies of its first.
        for (int k = 1; k < scale; k++) memcpy(dst + dstPitch * k, dst, rowBytes);
        dst += dstPitch * scale;
    }
}
