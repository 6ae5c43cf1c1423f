// Key translation: a pure function of one window message.
#include "keys.h"

namespace {

struct SpecialKey {
    WPARAM virtualKey;
    unsigned char code;
};

// Keys that queue 0 and then a code of their own.
const SpecialKey specialKeys[] = {
    {VK_F1, 59},    {VK_F2, 60},    {VK_F3, 61},    {VK_F4, 62},    {VK_F5, 63},
    {VK_F6, 64},    {VK_F7, 65},    {VK_F8, 66},    {VK_F9, 67},    {VK_HOME, 71},
    {VK_UP, 72},    {VK_PRIOR, 73}, {VK_LEFT, 75},  {VK_CLEAR, 76}, {VK_RIGHT, 77},
    {VK_END, 79},   {VK_DOWN, 80},  {VK_NEXT, 81},  {VK_INSERT, 82}, {VK_DELETE, 83},
};

// The control characters that the key queue takes from typing.
bool queuedControl(WPARAM c) { return c == 27 || c == 13 || c == 8 || c == 9; }

KeyMessageResult fromChar(WPARAM c) {
    KeyMessageResult r;
    if ((c >= 0x20 && c <= 0xFF && c != 0x7F) || queuedControl(c)) r.codes.push_back((char)c);
    return r;
}

// Bit 30 of a key message's lParam: the key was down already (auto-repeat).
bool isRepeat(LPARAM lParam) { return (lParam & (1 << 30)) != 0; }

KeyMessageResult fromKeyDown(WPARAM key, LPARAM lParam) {
    KeyMessageResult r;
    if (key == VK_F12) {
        r.save = !isRepeat(lParam);
        return r;
    }
    for (const SpecialKey &k : specialKeys)
        if (key == k.virtualKey) r.codes = std::string{'\0', (char)k.code};
    return r;
}

} // namespace

KeyMessageResult keyCodesForMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CHAR: return fromChar(wParam);
    case WM_KEYDOWN: return fromKeyDown(wParam, lParam);
    default: return {};
    }
}
