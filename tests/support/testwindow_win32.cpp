// Test helpers for the Win32 backend: a real window (under Wine with no X display it is
// never shown), keys posted to it as the keyboard's messages, which its message loop
// takes as it takes the keyboard's.
#include "testwindow.h"

#include "bgi.h"
#include "shell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

HWND window() { return bgiCurrentWindowHandle(); }

// The lParam of a first key press: repeat count 1 and the key's scan code.
LPARAM keyDownParam(UINT virtualKey) {
    return 1 | ((LPARAM)MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC) << 16);
}

} // namespace

bool openDummyWindow() {
    return initwindow(800, 600, "Blotterwhimsey test", 0, 0, false, true) == 0;
}

int openProgramCanvas() { return setUpCanvas(); }

void injectText(const char *utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    ASSERT_GT(n, 0);
    std::wstring text((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), n);
    text.resize((size_t)n - 1);
    for (wchar_t unit : text) ASSERT_TRUE(PostMessageW(window(), WM_CHAR, unit, 1));
}

// The message that carries the key's codes: ESC comes as its character (the keyboard's
// WM_KEYDOWN is translated into it), F8 as its key press. Posting the key press of ESC
// would put its character behind every message posted after it.
void injectKey(TestKey key) {
    if (key == TEST_KEY_ESCAPE)
        ASSERT_TRUE(PostMessageW(window(), WM_CHAR, 27, keyDownParam(VK_ESCAPE)));
    else
        ASSERT_TRUE(PostMessageW(window(), WM_KEYDOWN, VK_F8, keyDownParam(VK_F8)));
}
