// Prints the rectangles that Windows gives the program's window, for the tests that run
// the Windows program under Wine: "frame LEFT TOP RIGHT BOTTOM client X Y WIDTH HEIGHT"
// (the window's own rectangle, then the client area's screen position and size). Waits
// up to 10 s for a top-level window of the title given (default "Blotterwhimsey").
// Usage: window_rect [--screen-pixels] [TITLE]: in the screen's pixels (as a DPI-aware
// program sees them), else in the desktop's units (as a program that is not).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    int arg = 1;
    if (arg < argc && strcmp(argv[arg], "--screen-pixels") == 0) {
        SetProcessDPIAware();
        arg++;
    }
    const char *title = arg < argc ? argv[arg] : "Blotterwhimsey";
    HWND w = nullptr;
    for (int waited = 0; w == nullptr && waited < 10000; waited += 50) {
        w = FindWindowA(nullptr, title);
        if (w == nullptr) Sleep(50);
    }
    if (w == nullptr) {
        fprintf(stderr, "window_rect: no window titled as asked\n");
        return 1;
    }
    RECT frame, client;
    POINT origin{0, 0};
    if (!GetWindowRect(w, &frame) || !GetClientRect(w, &client) || !ClientToScreen(w, &origin)) {
        fprintf(stderr, "window_rect: Windows gives no rectangle (error %lu)\n", GetLastError());
        return 1;
    }
    printf("frame %ld %ld %ld %ld client %ld %ld %ld %ld\n", frame.left, frame.top, frame.right,
           frame.bottom, origin.x, origin.y, client.right - client.left, client.bottom - client.top);
    return 0;
}
