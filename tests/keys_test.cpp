// Tests of the translation from keyboard events to key-queue codes.
#include "backends/sdl/keys.h"
#include "testwindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SDL_Event keyDown(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                  Uint16 mod = KMOD_NONE) {
    return keyDownEvent(key, scancode, mod);
}

std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back((char)c);
    return s;
}

// A special key: 0, then the PC keyboard's scan code of the key.
std::string special(int scanCode) { return codes({0, scanCode}); }

struct KeyCase {
    const char *name;
    SDL_Event event;
    std::string expected;
};

TEST(KeyCodes, TypedTextGivesItsLatin1Codes) {
    const KeyCase cases[] = {
        {"lower case", textEvent("b"), "b"},
        {"upper case", textEvent("B"), "B"},
        {"zero", textEvent("0"), "0"},
        {"several characters in order", textEvent("aQ!"), "aQ!"},
        {"Latin-1 e acute", textEvent("\xC3\xA9"), codes({0xE9})},
        {"y diaeresis, the last Latin-1 code", textEvent("\xC3\xBF"), codes({0xFF})},
        {"beyond Latin-1 dropped", textEvent("\xE2\x82\xAC" "x"), "x"},
        {"four-byte character dropped", textEvent("\xF0\x9F\x98\x80" "y"), "y"},
        {"malformed UTF-8 skipped", textEvent("\xC3" "a\x80"), "a"},
        {"control characters dropped", textEvent("\x7F\x1F" "c"), "c"},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(keyCodesForEvent(c.event), c.expected) << c.name;
}

TEST(KeyCodes, EditingKeysGiveTheirControlCodes) {
    const KeyCase cases[] = {
        {"Esc", keyDown(SDLK_ESCAPE), codes({27})},
        {"Enter", keyDown(SDLK_RETURN), codes({13})},
        {"keypad Enter", keyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), codes({13})},
        {"Backspace", keyDown(SDLK_BACKSPACE), codes({8})},
        {"Tab", keyDown(SDLK_TAB), codes({9})},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(keyCodesForEvent(c.event), c.expected) << c.name;
}

// F1 to F9 have the consecutive scan codes 59 to 67; F10 to F12 give nothing.
TEST(KeyCodes, FunctionKeysGiveZeroAndTheirScanCode) {
    const SDL_Keycode keys[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5,
                                SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9};
    for (int n = 1; n <= 9; n++)
        EXPECT_EQ(keyCodesForEvent(keyDown(keys[n - 1])), special(58 + n)) << "F" << n;
    for (SDL_Keycode key : {SDLK_F10, SDLK_F11, SDLK_F12})
        EXPECT_EQ(keyCodesForEvent(keyDown(key)), "");
    // Second codes that are also command letters; the keyboard wait drops them.
    EXPECT_EQ(keyCodesForEvent(keyDown(SDLK_F8))[1], 'B');
    EXPECT_EQ(keyCodesForEvent(keyDown(SDLK_F9))[1], 'C');
}

// The cursor block as the numeric keypad lays it out, with the scan codes of the PC
// keyboard: 71 at the top left and rows of four codes (the fourth is the keypad's minus,
// plus, and none), then 82 and 83 for the bottom row's 0 and point.
struct KeypadPosition {
    SDL_Scancode keypad;
    SDL_Keycode named;
    int row, column;
};

const KeypadPosition kKeypad[] = {
    {SDL_SCANCODE_KP_7, SDLK_HOME, 0, 0},   {SDL_SCANCODE_KP_8, SDLK_UP, 0, 1},
    {SDL_SCANCODE_KP_9, SDLK_PAGEUP, 0, 2}, {SDL_SCANCODE_KP_4, SDLK_LEFT, 1, 0},
    {SDL_SCANCODE_KP_5, SDLK_CLEAR, 1, 1},  {SDL_SCANCODE_KP_6, SDLK_RIGHT, 1, 2},
    {SDL_SCANCODE_KP_1, SDLK_END, 2, 0},    {SDL_SCANCODE_KP_2, SDLK_DOWN, 2, 1},
    {SDL_SCANCODE_KP_3, SDLK_PAGEDOWN, 2, 2}, {SDL_SCANCODE_KP_0, SDLK_INSERT, 3, 0},
    {SDL_SCANCODE_KP_PERIOD, SDLK_DELETE, 3, 1},
};

SDL_Keycode keypadKeycode(SDL_Scancode scancode) { return SDL_SCANCODE_TO_KEYCODE(scancode); }

TEST(KeyCodes, CursorKeysAndTheKeypadWithoutNumLockGiveTheirScanCodes) {
    for (const KeypadPosition &k : kKeypad) {
        SCOPED_TRACE(SDL_GetScancodeName(k.keypad));
        const int scanCode = k.row < 3 ? 71 + 4 * k.row + k.column : 82 + k.column;
        const std::string expected = special(scanCode);
        EXPECT_EQ(keyCodesForEvent(keyDown(k.named)), expected);
        EXPECT_EQ(keyCodesForEvent(keyDown(keypadKeycode(k.keypad), k.keypad)), expected);
        EXPECT_EQ(keyCodesForEvent(keyDown(keypadKeycode(k.keypad), k.keypad, KMOD_NUM)), "")
            << "with NumLock the digit comes as text";
    }
    // Page Down's second code is Q's; the keyboard wait drops it.
    EXPECT_EQ(keyCodesForEvent(keyDown(SDLK_PAGEDOWN))[1], 'Q');
}

TEST(KeyCodes, OtherKeysAndEventsGiveNothing) {
    EXPECT_EQ(keyCodesForEvent(keyDown(SDLK_b, SDL_SCANCODE_B)), "")
        << "a letter comes as text, not from its key press";
    EXPECT_EQ(keyCodesForEvent(keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT)), "");
    EXPECT_EQ(keyCodesForEvent(keyDown(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK)), "");
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
    EXPECT_EQ(keyCodesForEvent(e), "");
    e.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_EQ(keyCodesForEvent(e), "");
}

} // namespace
