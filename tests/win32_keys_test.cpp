// Tests of the translation from Windows keyboard messages to the key table's keys and
// characters. What each key puts in the queue is the key table's (keytable_test.cpp).
#include "backends/win32/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr LPARAM kFirstPress = 1;                    // repeat count 1, key was up
// Windows keeps the key's previous state in bit 30 of lParam. The F12 rows differ in this bit
// alone: the first press saves, the repeat does not. For the Up key both values give the same
// pair.
constexpr LPARAM kAutoRepeat = 1 | (LPARAM)1 << 30; // the key was down already

TEST(Win32Keys, EveryVirtualKeyIsItsKeyOfTheTable) {
    const struct {
        const char *name;
        WPARAM virtualKey;
        CoreKey expected;
    } cases[] = {
        {"F1", VK_F1, CORE_KEY_F1},       {"F2", VK_F2, CORE_KEY_F2},       {"F3", VK_F3, CORE_KEY_F3},
        {"F4", VK_F4, CORE_KEY_F4},       {"F5", VK_F5, CORE_KEY_F5},       {"F6", VK_F6, CORE_KEY_F6},
        {"F7", VK_F7, CORE_KEY_F7},       {"F8", VK_F8, CORE_KEY_F8},       {"F9", VK_F9, CORE_KEY_F9},
        {"F10", VK_F10, CORE_KEY_F10},    {"F11", VK_F11, CORE_KEY_F11},    {"F12", VK_F12, CORE_KEY_F12},
        {"Home", VK_HOME, CORE_KEY_HOME}, {"Up", VK_UP, CORE_KEY_UP},       {"Page Up", VK_PRIOR, CORE_KEY_PAGE_UP},
        {"Left", VK_LEFT, CORE_KEY_LEFT}, {"Clear (keypad 5 without NumLock)", VK_CLEAR, CORE_KEY_CLEAR},
        {"Right", VK_RIGHT, CORE_KEY_RIGHT}, {"End", VK_END, CORE_KEY_END}, {"Down", VK_DOWN, CORE_KEY_DOWN},
        {"Page Down", VK_NEXT, CORE_KEY_PAGE_DOWN}, {"Insert", VK_INSERT, CORE_KEY_INSERT},
        {"Delete", VK_DELETE, CORE_KEY_DELETE},
        {"keypad 7 with NumLock: its digit comes as WM_CHAR", VK_NUMPAD7, CORE_KEY_NONE},
        {"a letter's key alone", 'B', CORE_KEY_NONE},
        {"Esc (its WM_CHAR queues it)", VK_ESCAPE, CORE_KEY_NONE},
        {"Enter (its WM_CHAR queues it)", VK_RETURN, CORE_KEY_NONE},
        {"Shift", VK_SHIFT, CORE_KEY_NONE},
        {"Caps Lock", VK_CAPITAL, CORE_KEY_NONE},
    };
    for (const auto &c : cases) EXPECT_EQ(win32KeyOf(c.virtualKey), c.expected) << c.name;
}

bool sameEffect(const KeyEffect &a, const KeyEffect &b) {
    return a.codes == b.codes && a.command == b.command;
}

// WM_KEYDOWN does what the table says of its key, bit 30 of lParam telling auto-repeat
// (F12 saves on its first press only); WM_CHAR does what the table says of the
// character, Shift and Caps Lock applied by Windows already.
TEST(Win32Keys, MessagesDoWhatTheTableSaysOfTheirKeysAndCharacters) {
    for (WPARAM virtualKey : {(WPARAM)VK_F12, (WPARAM)VK_F8, (WPARAM)VK_UP, (WPARAM)VK_NEXT, (WPARAM)'B'}) {
        EXPECT_TRUE(sameEffect(keyCodesForMessage(WM_KEYDOWN, virtualKey, kFirstPress),
                               keyEffectOf(win32KeyOf(virtualKey), false)))
            << "virtual key " << virtualKey;
        EXPECT_TRUE(sameEffect(keyCodesForMessage(WM_KEYDOWN, virtualKey, kAutoRepeat),
                               keyEffectOf(win32KeyOf(virtualKey), true)))
            << "virtual key " << virtualKey << ", auto-repeated";
    }
    for (WPARAM character : {(WPARAM)'b', (WPARAM)'B', (WPARAM)27, (WPARAM)13, (WPARAM)0xE9,
                             (WPARAM)0x20AC, (WPARAM)0xD83D, (WPARAM)2, (WPARAM)0x7F})
        for (LPARAM lParam : {kFirstPress, kAutoRepeat})
            EXPECT_TRUE(sameEffect(keyCodesForMessage(WM_CHAR, character, lParam),
                                   keyCharacterEffect((uint32_t)character)))
                << "character " << character;
}

TEST(Win32Keys, OtherMessagesDoNothing) {
    const struct {
        UINT message;
        WPARAM wParam;
    } others[] = {
        {WM_KEYUP, VK_F1},      {WM_KEYUP, VK_F12},      {WM_SYSKEYDOWN, VK_F10},
        {WM_SYSKEYDOWN, VK_F1}, {WM_SYSCHAR, 'b'},       {WM_DEADCHAR, '^'},
        {WM_LBUTTONDOWN, 0},    {WM_MOUSEMOVE, 0},
    };
    for (const auto &o : others)
        EXPECT_TRUE(sameEffect(keyCodesForMessage(o.message, o.wParam, kFirstPress), {}))
            << "message " << o.message;
}

} // namespace
