// Converting the framebuffer's colour numbers to 32-bit pixels for presenting.
#pragma once

#include <cstddef>
#include <cstdint>

// dst[i] = table[src[i] & 15] for i < n. Any alignment of src and dst; the two must not
// overlap. Uses the fastest way this processor has.
void convertFrame(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]);

// The same, one pixel at a time: what convertFrame does where nothing faster applies.
void convertFramePortable(const uint8_t *src, uint32_t *dst, size_t n, const uint32_t table[16]);

// The way convertFrame takes on this machine: "ssse3" or "portable".
const char *convertFrameMethod(void);

// The whole canvas, `width` x `height` colour numbers, as 32-bit pixels at `dst`, whose
// rows are `pitch` bytes apart (4-byte aligned), each canvas pixel a square of `scale` x
// `scale` pixels: dst takes (width * scale) x (height * scale) pixels.
void convertFrameScaled(const uint8_t *src, int width, int height, uint8_t *dst, size_t pitch,
                        const uint32_t table[16], int scale);
