// A minimal PDF 1.4 writer for one picture: an indexed image of 4 bits per pixel, drawn
// once over the whole page without interpolation.
#include "core/picture/pdf.h"

#include "core/backend.h" // kBgiPalette

#include <cmath>
#include <cstdio>
#include <string>

namespace {

void append(std::vector<uint8_t> &out, const std::string &text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Points, as a PDF number: at most three decimals, no exponent.
std::string points(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string paletteHex() {
    std::string hex = "<";
    char byte[8];
    // Six digits a colour, red first, since blue is the low byte; the image's /Indexed 15 needs
    // all sixteen entries.
    for (uint32_t rgb : kBgiPalette) {
        snprintf(byte, sizeof byte, "%06X", (unsigned)(rgb & 0xFFFFFF));
        hex += byte;
    }
    return hex + ">";
}

// Two pixels a byte, the left one in the high half; each row starts on a byte.
std::vector<uint8_t> packedPixels(const uint8_t *pixels, int width, int height) {
    // Rounded up for an odd width: 5 pixels take 3 bytes, and the last low half stays 0.
    const size_t rowBytes = ((size_t)width + 1) / 2;
    std::vector<uint8_t> packed(rowBytes * (size_t)height, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t colour = pixels[(size_t)y * width + x];
            // A larger value would spill into the neighbouring pixel's half of the byte.
            if (colour > 15) colour = 0;
            packed[rowBytes * y + x / 2] |= (uint8_t)(x % 2 == 0 ? colour << 4 : colour);
        }
    return packed;
}

} // namespace

std::vector<uint8_t> pdfOfPicture(const uint8_t *pixels, int width, int height,
                                  double widthInches) {
    // The width test is negated so that a NaN, which fails every comparison, is refused too.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > 100000 || height > 100000 ||
        !(widthInches > 0 && widthInches < 200))
        return {};
    const double pageWidth = widthInches * 72;
    // A 640 x 480 picture at 8 inches gives a page of 576 x 432 points.
    const double pageHeight = pageWidth * height / width;
    const std::vector<uint8_t> image = packedPixels(pixels, width, height);
    // An image fills the unit square, so the matrix stretches it to the page size.
    const std::string content = "q " + points(pageWidth) + " 0 0 " + points(pageHeight) +
                                " 0 0 cm /Picture Do Q\n";

    std::vector<uint8_t> out;
    std::vector<size_t> offsets;
    // An object's number is its place in `offsets`, so the order of these calls must match the
    // references written in the bodies (2 0 R to 5 0 R).
    auto object = [&](const std::string &body) {
        offsets.push_back(out.size());
        append(out, std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n");
    };
    // The comment's bytes above 127 mark the file as binary for programs that move it.
    append(out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + points(pageWidth) + " " +
           points(pageHeight) + "] /Resources << /XObject << /Picture 5 0 R >> >> " +
           "/Contents 4 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "endstream");
    // Written without `object` so that the pixel bytes go straight into `out`; its offset must
    // still be noted first, as the fifth.
    offsets.push_back(out.size());
    append(out, "5 0 obj\n<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                    " /Height " + std::to_string(height) +
                    " /ColorSpace [/Indexed /DeviceRGB 15 " + paletteHex() +
                    "] /BitsPerComponent 4 /Interpolate false /Length " +
                    std::to_string(image.size()) + " >>\nstream\n");
    out.insert(out.end(), image.begin(), image.end());
    append(out, "\nendstream\nendobj\n");

    const size_t xref = out.size();
    // One more than the objects, for the free entry 0 that heads the table.
    append(out, "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    char entry[24];
    for (size_t at : offsets) {
        // Each entry must be exactly 20 bytes, hence the space before the newline.
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        append(out, entry);
    }
    append(out, "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
                    " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return out;
}
