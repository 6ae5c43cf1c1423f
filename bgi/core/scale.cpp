// The window's scale on high-density screens.
#include "core/backend.h"

#include <cmath>

int coreWindowScale(double desktopScale, int roomWidth, int roomHeight, int width, int height) {
    if (!(desktopScale >= 1) || width <= 0 || height <= 0) return 1;
    // Capped before the conversion, so an infinite or huge scale never reaches the cast; 2.5
    // becomes 2 if the cap allows.
    int scale = desktopScale >= kCoreMaxScale ? kCoreMaxScale : (int)std::floor(desktopScale);
    while (scale > 1 && ((long)width * scale > roomWidth || (long)height * scale > roomHeight))
        scale--;
    return scale;
}
