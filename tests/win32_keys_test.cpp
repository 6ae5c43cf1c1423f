// Tests of the translation from Windows keyboard messages to key-queue codes.
#include "backends/win32/keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back((char)c);
    return s;
}

constexpr LPARAM kFirstPress = 1;                    // repeat count 1, key was up
constexpr LPARAM kAutoRepeat = 1 | (LPARAM)1 << 30; // the key was down already

struct KeyCase {
    const char *name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string expected;
    bool save;
};

TEST(Win32KeyCodes, MessagesGiveTheQueueCodes) {
    const KeyCase cases[] = {
        {"typed lower case", WM_CHAR, 'b', kFirstPress, "b", false},
        {"typed upper case (Shift or Caps Lock applied)", WM_CHAR, 'B', kFirstPress, "B", false},
        {"typed zero", WM_CHAR, '0', kFirstPress, "0", false},
        {"typed q", WM_CHAR, 'q', kFirstPress, "q", false},
        {"auto-repeated character", WM_CHAR, 'e', kAutoRepeat, "e", false},
        {"space", WM_CHAR, ' ', kFirstPress, " ", false},
        {"Latin-1 e acute", WM_CHAR, 0xE9, kFirstPress, codes({0xE9}), false},
        {"y diaeresis, the last 8-bit code", WM_CHAR, 0xFF, kFirstPress, codes({0xFF}), false},
        {"beyond Latin-1 dropped (euro sign)", WM_CHAR, 0x20AC, kFirstPress, "", false},
        {"half of a surrogate pair dropped", WM_CHAR, 0xD83D, kFirstPress, "", false},
        {"Esc", WM_CHAR, 27, kFirstPress, codes({27}), false},
        {"Enter", WM_CHAR, 13, kFirstPress, codes({13}), false},
        {"Backspace", WM_CHAR, 8, kFirstPress, codes({8}), false},
        {"Tab", WM_CHAR, 9, kFirstPress, codes({9}), false},
        {"Ctrl+B's control character dropped", WM_CHAR, 2, kFirstPress, "", false},
        {"Ctrl+Enter's line feed dropped", WM_CHAR, 10, kFirstPress, "", false},
        {"Ctrl+Backspace's DEL dropped", WM_CHAR, 0x7F, kFirstPress, "", false},
        {"F1", WM_KEYDOWN, VK_F1, kFirstPress, codes({0, 59}), false},
        {"F7", WM_KEYDOWN, VK_F7, kFirstPress, codes({0, 65}), false},
        {"F8 gives B", WM_KEYDOWN, VK_F8, kFirstPress, codes({0, 66}), false},
        {"F9 gives C", WM_KEYDOWN, VK_F9, kFirstPress, codes({0, 67}), false},
        {"F10 nothing", WM_KEYDOWN, VK_F10, kFirstPress, "", false},
        {"F11 nothing", WM_KEYDOWN, VK_F11, kFirstPress, "", false},
        {"F12 saves, queues nothing", WM_KEYDOWN, VK_F12, kFirstPress, "", true},
        {"F12 held down saves once", WM_KEYDOWN, VK_F12, kAutoRepeat, "", false},
        {"Home", WM_KEYDOWN, VK_HOME, kFirstPress, codes({0, 71}), false},
        {"Up", WM_KEYDOWN, VK_UP, kFirstPress, codes({0, 72}), false},
        {"Page Up", WM_KEYDOWN, VK_PRIOR, kFirstPress, codes({0, 73}), false},
        {"Left", WM_KEYDOWN, VK_LEFT, kFirstPress, codes({0, 75}), false},
        {"Clear (keypad 5 without NumLock)", WM_KEYDOWN, VK_CLEAR, kFirstPress, codes({0, 76}), false},
        {"Right", WM_KEYDOWN, VK_RIGHT, kFirstPress, codes({0, 77}), false},
        {"End", WM_KEYDOWN, VK_END, kFirstPress, codes({0, 79}), false},
        {"Down", WM_KEYDOWN, VK_DOWN, kFirstPress, codes({0, 80}), false},
        {"Page Down gives Q", WM_KEYDOWN, VK_NEXT, kFirstPress, codes({0, 81}), false},
        {"Insert", WM_KEYDOWN, VK_INSERT, kFirstPress, codes({0, 82}), false},
        {"Delete", WM_KEYDOWN, VK_DELETE, kFirstPress, codes({0, 83}), false},
        {"auto-repeated arrow: every repeat", WM_KEYDOWN, VK_UP, kAutoRepeat, codes({0, 72}), false},
        {"keypad 7 with NumLock: its digit comes as WM_CHAR", WM_KEYDOWN, VK_NUMPAD7, kFirstPress, "", false},
        {"a letter's key press alone", WM_KEYDOWN, 'B', kFirstPress, "", false},
        {"Esc's key press alone (its WM_CHAR queues it)", WM_KEYDOWN, VK_ESCAPE, kFirstPress, "", false},
        {"Shift alone", WM_KEYDOWN, VK_SHIFT, kFirstPress, "", false},
        {"Caps Lock alone", WM_KEYDOWN, VK_CAPITAL, kFirstPress, "", false},
    };
    for (const KeyCase &c : cases) {
        const KeyEffect r = keyCodesForMessage(c.message, c.wParam, c.lParam);
        EXPECT_EQ(r.codes, c.expected) << c.name;
        EXPECT_EQ(r.command == CORE_COMMAND_SAVE, c.save) << c.name;
    }
}

TEST(Win32KeyCodes, OtherMessagesGiveNothing) {
    const struct {
        UINT message;
        WPARAM wParam;
    } others[] = {
        {WM_KEYUP, VK_F1},      {WM_KEYUP, VK_F12},      {WM_SYSKEYDOWN, VK_F10},
        {WM_SYSKEYDOWN, VK_F1}, {WM_SYSCHAR, 'b'},       {WM_DEADCHAR, '^'},
        {WM_LBUTTONDOWN, 0},    {WM_MOUSEMOVE, 0},
    };
    for (const auto &o : others) {
        const KeyEffect r = keyCodesForMessage(o.message, o.wParam, kFirstPress);
        EXPECT_EQ(r.codes, "") << "message " << o.message;
        EXPECT_EQ(r.command, CORE_COMMAND_NONE) << "message " << o.message;
    }
}

} // namespace
