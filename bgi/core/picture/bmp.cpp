// The picture as a BMP file: 8 bits per pixel with the 16-colour palette, rows bottom-up.
#include "core/backend.h"
#include "core/layer.h"

namespace {

constexpr uint32_t kHeaderBytes = 14 + 40 + 16 * 4; // file header, info header, palette

void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putHeaders(std::vector<uint8_t> &out, int width, int height, uint32_t imageBytes) {
    out.push_back('B');
    out.push_back('M');
    put32(out, kHeaderBytes + imageBytes);
    put32(out, 0);            // reserved
    put32(out, kHeaderBytes); // offset of the pixels
    put32(out, 40);           // BITMAPINFOHEADER
    put32(out, (uint32_t)width);
    put32(out, (uint32_t)height); // positive: bottom-up
    put16(out, 1);                // planes
    put16(out, 8);                // bits per pixel
    put32(out, 0);                // no compression
    put32(out, imageBytes);
    put32(out, 3780); // 96 dpi, in pixels per metre
    put32(out, 3780);
    put32(out, 16); // colours used
    put32(out, 0);  // all of them important
    for (uint32_t rgb : kBgiPalette) put32(out, rgb); // B, G, R, 0 in file order
}

} // namespace

std::vector<uint8_t> coreEncodeBmp(void) {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    coreCopyFrame(pixels, width, height);
    const uint32_t stride = ((uint32_t)width + 3) & ~3u;
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + (size_t)stride * height);
    putHeaders(out, width, height, stride * (uint32_t)height);
    for (int y = height - 1; y >= 0; y--) {
        const uint8_t *row = pixels.data() + (size_t)y * width;
        for (int x = 0; x < width; x++) out.push_back(row[x] & 15);
        out.insert(out.end(), stride - (uint32_t)width, 0);
    }
    return out;
}
