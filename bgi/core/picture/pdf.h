// The picture as a one-page PDF document, for printing: the page is the picture itself
// at a chosen width, its proportions kept, every pixel a sharp square of its colour.
#pragma once

#include <cstdint>
#include <vector>

// A PDF file of one page `widthInches` wide showing the `width` x `height` picture of
// colour numbers 0 to 15 (row-major, top row first; other values show as colour 0) in
// the 16 BGI colours. Empty when the picture or the width makes no page (a size of 0,
// a width that is not a positive number below 200 inches).
std::vector<uint8_t> pdfOfPicture(const uint8_t *pixels, int width, int height,
                                  double widthInches);
