// The window's popup menu, drawn by the layer over the picture: a column of entries of
// which one may be highlighted, opened at a point and kept inside the window. Pure
// geometry and drawing; the window thread feeds it the pointer and the keys.
#pragma once

#include "draw/raster.h"
#include "text/text.h"

#include <string>
#include <vector>

struct PopupMenu {
    std::vector<std::string> labels; // Latin-1 text of each entry, top to bottom
    int left = 0, top = 0;           // outer corner, window coordinates
    int width = 0, height = 0;       // outer size, frame included
    int rowHeight = 0;
    int highlighted = -1;            // the entry a choice would take; -1 for none
};

// Lays the menu out with its corner at (x, y), moved left or up as far as it takes to
// stay inside a window of windowWidth x windowHeight; the first entry highlighted when
// `highlightFirst` (opened from the keyboard). `face` may be null (no text drawn).
void menuLayout(PopupMenu &menu, const std::vector<std::string> &labels, int x, int y,
                int windowWidth, int windowHeight, TextFace *face, bool highlightFirst);
// The entry under the window point (x, y), or -1 outside every entry.
int menuEntryAt(const PopupMenu &menu, int x, int y);
// Moves the highlight `steps` entries down (negative: up), wrapping round; from no
// highlight, down starts at the first entry and up at the last.
void menuMoveHighlight(PopupMenu &menu, int steps);
// Draws the menu over the canvas's pixels (window coordinates, no clipping but the
// surface's). Leaves the canvas's pens and viewport as they were.
void menuDraw(const PopupMenu &menu, Canvas &canvas, TextFace *face);
