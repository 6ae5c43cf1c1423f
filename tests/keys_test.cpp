// Tests of the translation from keyboard events to key-queue codes.
#include "keys.h"
#include "testwindow.h"

#include <gtest/gtest.h>


namespace {

SDL_Event keyDown(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                  Uint16 mod = KMOD_NONE) {
    return keyDownEvent(key, scancode, mod);
}

SDL_Event text(const char *utf8) { return textEvent(utf8); }

std::string codes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back((char)c);
    return s;
}

struct KeyCase {
    const char *name;
    SDL_Event event;
    std::string expected;
};

TEST(KeyCodes, EventsGiveTheQueueCodes) {
    const KeyCase cases[] = {
        {"typed lower case", text("b"), "b"},
        {"typed upper case", text("B"), "B"},
        {"typed zero", text("0"), "0"},
        {"several characters", text("aQ!"), "aQ!"},
        {"Latin-1 e acute", text("\xC3\xA9"), codes({0xE9})},
        {"beyond Latin-1 dropped", text("\xE2\x82\xAC" "x"), "x"},
        {"malformed UTF-8 skipped", text("\xC3" "a\x80"), "a"},
        {"Esc", keyDown(SDLK_ESCAPE), codes({27})},
        {"Enter", keyDown(SDLK_RETURN), codes({13})},
        {"keypad Enter", keyDown(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), codes({13})},
        {"Backspace", keyDown(SDLK_BACKSPACE), codes({8})},
        {"Tab", keyDown(SDLK_TAB), codes({9})},
        {"F1", keyDown(SDLK_F1), codes({0, 59})},
        {"F8 gives B", keyDown(SDLK_F8), codes({0, 66})},
        {"F9 gives C", keyDown(SDLK_F9), codes({0, 67})},
        {"F10 nothing", keyDown(SDLK_F10), ""},
        {"F11 nothing", keyDown(SDLK_F11), ""},
        {"F12 nothing", keyDown(SDLK_F12), ""},
        {"Home", keyDown(SDLK_HOME), codes({0, 71})},
        {"Up", keyDown(SDLK_UP), codes({0, 72})},
        {"Page Up", keyDown(SDLK_PAGEUP), codes({0, 73})},
        {"Left", keyDown(SDLK_LEFT), codes({0, 75})},
        {"Clear", keyDown(SDLK_CLEAR), codes({0, 76})},
        {"Right", keyDown(SDLK_RIGHT), codes({0, 77})},
        {"End", keyDown(SDLK_END), codes({0, 79})},
        {"Down", keyDown(SDLK_DOWN), codes({0, 80})},
        {"Page Down gives Q", keyDown(SDLK_PAGEDOWN), codes({0, 81})},
        {"Insert", keyDown(SDLK_INSERT), codes({0, 82})},
        {"Delete", keyDown(SDLK_DELETE), codes({0, 83})},
        {"keypad 7 without NumLock", keyDown(SDLK_KP_7, SDL_SCANCODE_KP_7), codes({0, 71})},
        {"keypad 5 without NumLock", keyDown(SDLK_KP_5, SDL_SCANCODE_KP_5), codes({0, 76})},
        {"keypad 3 without NumLock", keyDown(SDLK_KP_3, SDL_SCANCODE_KP_3), codes({0, 81})},
        {"keypad . without NumLock", keyDown(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD), codes({0, 83})},
        {"keypad 7 with NumLock: its digit comes as text",
         keyDown(SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM), ""},
        {"a letter's key press alone", keyDown(SDLK_b, SDL_SCANCODE_B), ""},
        {"Shift alone", keyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), ""},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(keyCodesForEvent(c.event), c.expected) << c.name;
}

TEST(KeyCodes, OtherEventsGiveNothing) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYUP;
    e.key.keysym.sym = SDLK_ESCAPE;
    EXPECT_EQ(keyCodesForEvent(e), "");
    e.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_EQ(keyCodesForEvent(e), "");
}

} // namespace
