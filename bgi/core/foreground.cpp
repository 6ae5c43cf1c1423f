// SetForegroundWindow for systems other than Windows, where the program calls it on the
// handle that bgiCurrentWindowHandle gives.
#include "core/backend.h"
#include "bgi.h"

int SetForegroundWindow(HWND window) {
    if (window == nullptr || window != bgiCurrentWindowHandle()) return 0;
    backendRaise();
    return 1;
}
