// The window's popup menu, drawn by the layer over the picture: a column of entries of
// which one may be highlighted, opened at a point and kept inside the part of the window
// that the screen shows. A menu taller than that part shows as many entries as fit,
// between two arrow strips, and scrolls. Pure geometry and drawing; the window thread
// feeds it the pointer and the keys.
#pragma once

#include "core/backend.h"

#include <string>
#include <vector>

struct PopupMenu {
    std::vector<std::string> labels; // Latin-1 text of each entry, top to bottom
    int left = 0, top = 0;           // outer corner, window coordinates
    int width = 0, height = 0;       // outer size, frame included
    int rowHeight = 0;
    int highlighted = -1;            // the entry a choice would take; -1 for none
    int first = 0;                   // the first entry shown
    int shown = 0;                   // how many entries show: all, unless it scrolls
    bool scrolls = false;            // arrow strips above and below the entries
};

// The part of the window in which a menu may lie (the part on the screen), in window
// coordinates.
struct MenuArea {
    int left, top, width, height;
};

// Lays the menu out with its corner at (x, y), moved left or up as far as it takes to
// stay inside `area` (and right or down into it); as many entries as fit, scrolling
// when not all do; the first entry highlighted when `highlightFirst` (opened from the
// keyboard). Its text is the overlay's (coreOverlayTextWidth).
void menuLayout(PopupMenu &menu, const std::vector<std::string> &labels, int x, int y,
                const MenuArea &area, bool highlightFirst);
// The entry under the window point (x, y), or -1 outside every entry shown.
int menuEntryAt(const PopupMenu &menu, int x, int y);
// Which arrow strip the window point (x, y) is on: -1 the upper, 1 the lower, 0 none.
int menuArrowAt(const PopupMenu &menu, int x, int y);
// Scrolls `rows` entries down (negative: up), as far as there are entries to show.
void menuScroll(PopupMenu &menu, int rows);
// Moves the highlight `steps` entries down (negative: up), wrapping round; from no
// highlight, down starts at the first entry and up at the last. The menu scrolls to
// show it.
void menuMoveHighlight(PopupMenu &menu, int steps);
// Highlights `entry` (clamped to the entries) and scrolls to show it.
void menuHighlight(PopupMenu &menu, int entry);
// Draws the menu over a copy of the picture (window coordinates, clipped to the copy).
void menuDraw(const PopupMenu &menu, CoreOverlay &overlay);
