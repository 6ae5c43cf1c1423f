// Tests of the translation from SDL keyboard events to the key table's keys and
// characters. What each key puts in the queue is the key table's (keytable_test.cpp).
#include "backends/sdl/keys.h"
#include "testwindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a complete key-down event with keyDownEvent and keeps only its keysym, so the keysym
// tests and the event tests draw on the same builder. Cases that don't care about the scancode or
// modifiers pass SDL_SCANCODE_UNKNOWN and KMOD_NONE.
SDL_Keysym keysym(SDL_Keycode key, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
                  Uint16 mod = KMOD_NONE) {
    return keyDownEvent(key, scancode, mod).key.keysym;
}

// Holds only for keys whose SDL keycode is their scancode with bit 30 set, as the keypad's are:
// SDL_SCANCODE_KP_7 is 95, or 0x5F, and gives 0x4000005F, which is SDLK_KP_7. A letter's keycode
// is its character, so this would give the wrong value for one.
SDL_Keycode keypadKeycode(SDL_Scancode scancode) { return SDL_SCANCODE_TO_KEYCODE(scancode); }

struct KeyCase {
    // Printed when the case fails, since the keycodes alone would be hard to tell apart in the
    // output.
    const char *name;
    SDL_Keysym sym;
    CoreKey key;
};

TEST(SdlKeys, EveryNamedKeyIsItsKeyOfTheTable) {
    // Both Enter keys must give the same CORE_KEY_ENTER. The last three rows expect CORE_KEY_NONE,
    // the result for a press that names no key of the table.
    const KeyCase cases[] = {
        {"Esc", keysym(SDLK_ESCAPE), CORE_KEY_ESCAPE},
        {"Enter", keysym(SDLK_RETURN), CORE_KEY_ENTER},
        {"keypad Enter", keysym(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), CORE_KEY_ENTER},
        {"Backspace", keysym(SDLK_BACKSPACE), CORE_KEY_BACKSPACE},
        {"Tab", keysym(SDLK_TAB), CORE_KEY_TAB},
        {"F1", keysym(SDLK_F1), CORE_KEY_F1},
        {"F2", keysym(SDLK_F2), CORE_KEY_F2},
        {"F3", keysym(SDLK_F3), CORE_KEY_F3},
        {"F4", keysym(SDLK_F4), CORE_KEY_F4},
        {"F5", keysym(SDLK_F5), CORE_KEY_F5},
        {"F6", keysym(SDLK_F6), CORE_KEY_F6},
        {"F7", keysym(SDLK_F7), CORE_KEY_F7},
        {"F8", keysym(SDLK_F8), CORE_KEY_F8},
        {"F9", keysym(SDLK_F9), CORE_KEY_F9},
        {"F10", keysym(SDLK_F10), CORE_KEY_F10},
        {"F11", keysym(SDLK_F11), CORE_KEY_F11},
        {"F12", keysym(SDLK_F12), CORE_KEY_F12},
        {"Home", keysym(SDLK_HOME), CORE_KEY_HOME},
        {"Up", keysym(SDLK_UP), CORE_KEY_UP},
        {"Page Up", keysym(SDLK_PAGEUP), CORE_KEY_PAGE_UP},
        {"Left", keysym(SDLK_LEFT), CORE_KEY_LEFT},
        {"Clear", keysym(SDLK_CLEAR), CORE_KEY_CLEAR},
        {"Right", keysym(SDLK_RIGHT), CORE_KEY_RIGHT},
        {"End", keysym(SDLK_END), CORE_KEY_END},
        {"Down", keysym(SDLK_DOWN), CORE_KEY_DOWN},
        {"Page Down", keysym(SDLK_PAGEDOWN), CORE_KEY_PAGE_DOWN},
        {"Insert", keysym(SDLK_INSERT), CORE_KEY_INSERT},
        {"Delete", keysym(SDLK_DELETE), CORE_KEY_DELETE},
        {"a letter comes as text", keysym(SDLK_b, SDL_SCANCODE_B), CORE_KEY_NONE},
        {"Shift", keysym(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), CORE_KEY_NONE},
        {"Caps Lock", keysym(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK), CORE_KEY_NONE},
    };
    for (const KeyCase &c : cases) EXPECT_EQ(keyOfSdlKeysym(c.sym), c.key) << c.name;
}

// Without NumLock the keypad's keys are the cursor block's; with it, their digits come
// as text and the key press names nothing.
TEST(SdlKeys, TheKeypadWithoutNumLockIsTheCursorBlock) {
    const struct {
        SDL_Scancode keypad;
        CoreKey key;
    } cases[] = {
        {SDL_SCANCODE_KP_7, CORE_KEY_HOME},    {SDL_SCANCODE_KP_8, CORE_KEY_UP},
        {SDL_SCANCODE_KP_9, CORE_KEY_PAGE_UP}, {SDL_SCANCODE_KP_4, CORE_KEY_LEFT},
        {SDL_SCANCODE_KP_5, CORE_KEY_CLEAR},   {SDL_SCANCODE_KP_6, CORE_KEY_RIGHT},
        {SDL_SCANCODE_KP_1, CORE_KEY_END},     {SDL_SCANCODE_KP_2, CORE_KEY_DOWN},
        {SDL_SCANCODE_KP_3, CORE_KEY_PAGE_DOWN}, {SDL_SCANCODE_KP_0, CORE_KEY_INSERT},
        {SDL_SCANCODE_KP_PERIOD, CORE_KEY_DELETE},
    };
    for (const auto &c : cases) {
        // Neither expectation below carries a label, so the trace tells which keypad key failed.
        SCOPED_TRACE(SDL_GetScancodeName(c.keypad));
        EXPECT_EQ(keyOfSdlKeysym(keysym(keypadKeycode(c.keypad), c.keypad)), c.key);
        // Keycode and scancode are the same as in the line above, so the modifier alone must
        // change the result: keypad 7 gives CORE_KEY_HOME without KMOD_NUM and CORE_KEY_NONE with
        // it.
        EXPECT_EQ(keyOfSdlKeysym(keysym(keypadKeycode(c.keypad), c.keypad, KMOD_NUM)), CORE_KEY_NONE);
    }
}

// Compares the codes and the command field by field; a field added to KeyEffect goes unchecked by
// these tests until it is compared here too.
bool sameEffect(const KeyEffect &a, const KeyEffect &b) {
    return a.codes == b.codes && a.command == b.command;
}

// A key press does what the table says of its key, auto-repeat passed on (F12 saves on
// its first press only); typed text does what the table says of its characters.
TEST(SdlKeys, EventsDoWhatTheTableSaysOfTheirKeysAndText) {
    // SDLK_b stands for the keys that map to CORE_KEY_NONE, so a press without a named key is
    // checked as well.
    for (SDL_Keycode key : {SDLK_F12, SDLK_F8, SDLK_ESCAPE, SDLK_PAGEDOWN, SDLK_b}) {
        SDL_Event e = keyDownEvent(key);
        for (Uint8 repeat : {0, 1}) {
            e.key.repeat = repeat;
            // The expected effect is computed with keyOfSdlKeysym and keyEffectOf, so this checks
            // that the event's keysym and repeat flag reach the table. A wrong entry in the table
            // would appear on both sides and pass.
            EXPECT_TRUE(sameEffect(keyEffectOfEvent(e),
                                   keyEffectOf(keyOfSdlKeysym(e.key.keysym), repeat != 0)))
                << SDL_GetKeyName(key) << (repeat ? ", auto-repeated" : "");
        }
    }
    // The texts cover one character, several in one event, a two-byte UTF-8 sequence (C3 A9 is
    // U+00E9), a three-byte one followed by a plain letter, and a control character. Text must
    // never yield a command.
    for (const char *text : {"b", "aQ!", "\xC3\xA9", "\xE2\x82\xAC" "x", "\x1B"})
        EXPECT_TRUE(sameEffect(keyEffectOfEvent(textEvent(text)), {keyTextCodes(text), CORE_COMMAND_NONE}))
            << text;
}

TEST(SdlKeys, OtherEventsDoNothing) {
    // Escape is a named key, so its keysym alone would give CORE_KEY_ESCAPE; only the changed
    // event type can make the result empty.
    SDL_Event e = keyDownEvent(SDLK_ESCAPE);
    e.type = SDL_KEYUP;
    EXPECT_TRUE(sameEffect(keyEffectOfEvent(e), {})) << "a key's release";
    // SDL_Event is a union, and changing the type leaves the keyboard data in place, so the type
    // has to be tested before the keysym is used.
    e.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_TRUE(sameEffect(keyEffectOfEvent(e), {})) << "a click";
}

} // namespace
