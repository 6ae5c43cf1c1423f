// Key translation: a pure function of one window message.
#include "backends/win32/keys.h"

namespace {

// The keys whose presses do something; ESC, Enter, Backspace and Tab are not among
// them, as their WM_CHAR queues them.
const struct {
    WPARAM virtualKey;
    CoreKey key;
} kKeys[] = {
    {VK_F1, CORE_KEY_F1},        {VK_F2, CORE_KEY_F2},         {VK_F3, CORE_KEY_F3},
    {VK_F4, CORE_KEY_F4},        {VK_F5, CORE_KEY_F5},         {VK_F6, CORE_KEY_F6},
    {VK_F7, CORE_KEY_F7},        {VK_F8, CORE_KEY_F8},         {VK_F9, CORE_KEY_F9},
    {VK_F10, CORE_KEY_F10},      {VK_F11, CORE_KEY_F11},       {VK_F12, CORE_KEY_F12},
    {VK_HOME, CORE_KEY_HOME},    {VK_UP, CORE_KEY_UP},         {VK_PRIOR, CORE_KEY_PAGE_UP},
    {VK_LEFT, CORE_KEY_LEFT},    {VK_CLEAR, CORE_KEY_CLEAR},   {VK_RIGHT, CORE_KEY_RIGHT},
    {VK_END, CORE_KEY_END},      {VK_DOWN, CORE_KEY_DOWN},     {VK_NEXT, CORE_KEY_PAGE_DOWN},
    {VK_INSERT, CORE_KEY_INSERT}, {VK_DELETE, CORE_KEY_DELETE},
};

// Bit 30 of a key message's lParam: the key was down already (auto-repeat).
bool isRepeat(LPARAM lParam) { return (lParam & (1 << 30)) != 0; }

} // namespace

CoreKey win32KeyOf(WPARAM virtualKey) {
    for (const auto &k : kKeys)
        if (k.virtualKey == virtualKey) return k.key;
    return CORE_KEY_NONE;
}

KeyEffect keyCodesForMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CHAR: return keyCharacterEffect((uint32_t)wParam);
    case WM_KEYDOWN: return keyEffectOf(win32KeyOf(wParam), isRepeat(lParam));
    default: return {};
    }
}
