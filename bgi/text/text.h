// Text for the graphics layer: BGI text styles rendered from an installed outline font
// (Liberation Serif from its usual place, else the face that fontconfig finds), drawn
// without anti-aliasing in the drawing colour.
#pragma once

#include "draw/raster.h"

#include <string>

struct TextFace; // a loaded face at one size; opaque

// Loads the face for a BGI text style. Every style is the Times-compatible serif:
// a cell of 19 pixels per unit of charsize (1 to 10, outside values clamped) with an
// average character width of 11 pixels per unit. Without a Times-compatible face the
// nearest installed face serves; with no usable font (or no memory) the result is null.
// Either way, what the user should be told is put in *note (when note is not null),
// else *note is emptied; nothing is written anywhere.
TextFace *textLoad(int font, int charsize, std::string *note = nullptr);
void textRelease(TextFace *face);
// Family name of the loaded face, for tests and messages.
std::string textFamily(const TextFace *face);
// Cell height and average character width in pixels, as the face was sized.
int textCellHeight(const TextFace *face);
int textAverageWidth(const TextFace *face);
// Draws `text` (8-bit Latin-1 characters) with the top-left corner of its cell at the
// viewport point (x, y), in the drawing colour, clipped. Returns the advance in pixels.
int textDraw(Canvas &c, TextFace *face, int x, int y, const char *text);
// Width in pixels that textDraw would advance.
int textWidth(TextFace *face, const char *text);
