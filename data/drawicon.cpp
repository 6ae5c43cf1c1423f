// Draws the program's icon with its own drawing core and writes it as a PNG file:
// a small picture of the window, a banner line over a box, a circle and an ellipse.
// Usage: drawicon OUTPUT.png
#include "core/backend.h"
#include "draw/raster.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 128;

void drawPicture(Canvas &c) {
    canvasReset(c, kSide, kSide);
    c.color = 7; // light grey frame
    rasterRectangle(c, 0, 0, kSide - 1, kSide - 1);
    c.color = 15; // the banner, as a line of "text"
    for (int x = 14; x < 114; x += 14) rasterLine(c, x, 9, x + 9, 9);
    c.color = 8;
    rasterLine(c, 1, 18, kSide - 2, 18);
    canvasSetViewport(c, 1, 19, kSide - 2, kSide - 2, true);
    c.color = 15;
    c.fillColor = 12; // a filled light-red box
    const int box[] = {10, 20, 56, 20, 56, 66, 10, 66, 10, 20};
    rasterFillPoly(c, 5, box);
    c.color = 14; // a yellow circle outline over it
    rasterEllipse(c, 70, 46, 0, 360, 34, 34);
    c.color = 15;
    c.fillColor = 11; // a filled light-cyan ellipse
    rasterFillEllipse(c, 64, 84, 48, 16);
}

uint32_t crc32(const uint8_t *data, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void putBigEndian(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
}

void putChunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &body) {
    putBigEndian(out, (uint32_t)body.size());
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBigEndian(out, crc32(typed.data(), typed.size()));
}

// A zlib stream of stored (uncompressed) deflate blocks: no compressor needed.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t> &raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back((uint8_t)n);
        z.push_back((uint8_t)(n >> 8));
        z.push_back((uint8_t)~n);
        z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + (long)at, raw.begin() + (long)(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0; // Adler-32
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(z, (b << 16) | a);
    return z;
}

// An 8-bit palette PNG of the canvas, in the 16 BGI colours.
std::vector<uint8_t> encodePng(const Canvas &c) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, (uint32_t)c.width);
    putBigEndian(header, (uint32_t)c.height);
    header.insert(header.end(), {8, 3, 0, 0, 0}); // 8 bits, palette, no interlace
    putChunk(png, "IHDR", header);
    std::vector<uint8_t> palette;
    for (uint32_t rgb : kBgiPalette)
        palette.insert(palette.end(), {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb});
    putChunk(png, "PLTE", palette);
    std::vector<uint8_t> rows;
    for (int y = 0; y < c.height; y++) {
        rows.push_back(0); // no filter
        const uint8_t *row = c.pixels.data() + (size_t)y * c.width;
        rows.insert(rows.end(), row, row + c.width);
    }
    putChunk(png, "IDAT", zlibStored(rows));
    putChunk(png, "IEND", {});
    return png;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: drawicon OUTPUT.png\n");
        return 2;
    }
    Canvas canvas;
    drawPicture(canvas);
    const std::vector<uint8_t> png = encodePng(canvas);
    FILE *out = fopen(argv[1], "wb");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    const bool written = fwrite(png.data(), 1, png.size(), out) == png.size();
    if (fclose(out) != 0 || !written) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
