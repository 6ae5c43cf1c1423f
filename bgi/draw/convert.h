// Converting the framebuffer's colour numbers to 32-bit pixels for presenting.
#pragma once

#include <cstddef>
#include <cstdint>

// dst[i] = table[src[i] & 15] for i < n. Any alignment of src and dst; the two must not
// overlap. Uses the fastest way this processor has.
void convertFrame(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]);

// The same, one pixel at a time: what convertFrame does where nothing faster applies.
void convertFramePortable(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]);

// A rectangle of colour numbers, `width` x `height` from `src` (rows `srcStride` bytes
// apart), to pixels of `bytesPerPixel` (1 to 4) in `dst` (rows `dstPitch` bytes apart),
// each canvas pixel a square of `scale` x `scale` (>= 1) screen pixels. A pixel narrower
// than 4 bytes is the first bytes of its table entry as it lies in memory. Unscaled 4-byte
// pixels take convertFrame's fast way: in WebAssembly the pair table, made once per call;
// elsewhere convertFrame itself, on rows that start on a 32-bit word.
void convertRect(const uint8_t *src, size_t srcStride, int width, int height, uint8_t *dst,
                 size_t dstPitch, int bytesPerPixel, const uint32_t table[16], int scale);

// Two pixels per lookup, for machines without byte shuffles (WebAssembly here): entry
// a | b << 4 of `pairs` holds table[a] then table[b] as they lie in memory.
void convertPairsMake(const uint32_t table[16], uint64_t pairs[256]);
// dst[i] = table[src[i] & 15] for i < n through a table that convertPairsMake made from
// `table`. Any alignment of src and dst; the two must not overlap.
void convertFramePairs(const uint8_t *src, uint32_t *dst, size_t n, const uint64_t pairs[256]);

// The way convertFrame takes on this machine: "ssse3", "pairs" or "portable".
const char *convertFrameMethod(void);
