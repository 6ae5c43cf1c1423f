// The header of an 8-bit DIB with the 16 BGI colours, as the window's paint and the
// printer take the canvas: its own colour numbers need no conversion.
#pragma once

#include "core/backend.h"

#include <windows.h>

struct PaletteDib {
    BITMAPINFOHEADER header;
    RGBQUAD colors[16];
};

// `width` x `height` pixels; a negative height is a top-down DIB.
inline PaletteDib paletteDib(int width, int height) {
    PaletteDib dib{};
    dib.header.biSize = sizeof dib.header;
    dib.header.biWidth = width;
    dib.header.biHeight = height;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 8;
    dib.header.biCompression = BI_RGB;
    dib.header.biClrUsed = 16;
    for (int i = 0; i < 16; i++)
        dib.colors[i] = {(BYTE)(kBgiPalette[i] & 0xFF), (BYTE)((kBgiPalette[i] >> 8) & 0xFF),
                         (BYTE)(kBgiPalette[i] >> 16), 0};
    return dib;
}
