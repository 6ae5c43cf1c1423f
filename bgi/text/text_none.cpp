// Text for builds without a font: no face loads, and text draws nothing.
#include "text/text.h"

TextFace *textLoad(int, int, std::string *note) {
    if (note) note->clear();
    return nullptr;
}
void textRelease(TextFace *) {}
std::string textFamily(const TextFace *) { return ""; }
int textCellHeight(const TextFace *) { return 0; }
int textAverageWidth(const TextFace *) { return 0; }
int textDraw(Canvas &, TextFace *, int, int, const char *) { return 0; }
int textWidth(TextFace *, const char *) { return 0; }
