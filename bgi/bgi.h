// The BGI graphics interface that the program draws through: one window with a
// framebuffer of 16 colours, a viewport, outline and filled figures, text, a key queue
// and a delay. Every drawing shows at once. A portable core over one backend per
// platform (SDL2, Win32, the browser).
#pragma once

enum BgiColor {
    BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
    DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

enum BgiFillStyle { EMPTY_FILL, SOLID_FILL };

// Opens the window: a client area of width x height at screen position (left, top),
// with the title in its caption, not resizable, black, drawing colour white, viewport
// the whole surface. Returns once the window is on the screen, with its number (0), or
// -1 when it cannot be opened; the reason is then shown in a message box titled "Error"
// (on standard error where no display can show one). Only single buffering exists:
// dbflag is accepted and every drawing shows at once. With closeflag, closing the
// window ends the process with status 0. One window at a time.
int initwindow(int width, int height, const char *title = "Windows BGI", int left = 0,
               int top = 0, bool dbflag = false, bool closeflag = true);
// Closes the window and stops its thread; a later initwindow opens a new one.
void closegraph(void);

// Every operation below needs the window: called without one, it reports "Drawing
// operation was attempted when there was no current window." like initwindow's errors
// and ends the process with status 1.

// Text style for outtextxy: every font is the Times-compatible serif, horizontal;
// charsize 1 is a 19-pixel cell with 11-pixel average character width.
void settextstyle(int font, int direction, int charsize);
// Draws text with its top-left corner at the viewport point (x, y), drawing colour.
void outtextxy(int x, int y, const char *text);
int getmaxx(void); // surface width less one
int getmaxy(void); // surface height less one
// Viewport from window coordinates (inclusive); later drawing takes (left, top) as its
// origin and, with clip non-zero, is clipped to it.
void setviewport(int left, int top, int right, int bottom, int clip);
// Paints the viewport in the background colour (black); nothing outside it changes.
void clearviewport(void);

// Colours are 0 to 15; other values are taken modulo 16.
void setcolor(int color);
// The fill of filled figures: EMPTY_FILL paints the background colour, every other
// pattern a solid fill in `color`.
void setfillstyle(int pattern, int color);
// Outline of the rectangle with corners (left, top) and (right, bottom), inclusive.
void rectangle(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
// Polygon through numpoints points given as x, y pairs, closed: inside in the fill,
// border in the drawing colour.
void fillpoly(int numpoints, const int *polypoints);
// Filled ellipse: inside in the fill, border in the drawing colour.
void fillellipse(int x, int y, int xradius, int yradius);
// Elliptic arc from stangle to endangle (degrees, counter-clockwise from east); 0 to
// 360 is the complete outline.
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius);
void putpixel(int x, int y, int color);
// Colour number at a viewport point (not clipped); 0 outside the surface.
int getpixel(int x, int y);

// Non-zero exactly when the key queue holds a code; never waits.
int kbhit(void);
// Takes the oldest code out of the key queue, as a signed 8-bit value; waits for one
// when the queue is empty.
int getch(void);
// Sleeps for ms milliseconds (nothing for 0 or less).
void delay(int ms);

#if defined(_WIN32) && !defined(BGI_NO_WINDOWS_H)
#include <windows.h> // the program calls SetForegroundWindow on the window's handle
#elif defined(_WIN32)
typedef struct HWND__ *HWND; // the type <windows.h> gives it, without the header
#else
// The platform's handle of a window; on X11 the window id.
typedef void *HWND;
// Brings the window to the front and gives it the keyboard. Non-zero when the handle
// is the open window's.
int SetForegroundWindow(HWND window);
#endif
// The native handle of the current window; null without one.
HWND bgiCurrentWindowHandle(void);
