// High-density screens on Windows: the process's DPI awareness and each monitor's DPI,
// through the functions of the Windows versions that have them.
#pragma once

#include <windows.h>

// Makes the process per-monitor DPI aware (Windows 10's second version where there,
// else 8.1's, else system aware on older Windows): its pixels are the screen's own.
void dpiBecomeAware(void);
// The effective DPI of `monitor`: 96 at 100 %, 192 at 200 %.
UINT dpiOfMonitor(HMONITOR monitor);
// How much wider and taller than its client area a window of `style` is at `dpi`.
SIZE dpiFrameSize(DWORD style, UINT dpi);
