// Key translation: a pure function of one SDL event.
#include "backends/sdl/keys.h"

namespace {

// Turns one SDL event into a key effect in two lookups: a keypad key is first renamed to its
// cursor-block keycode when NumLock is off, then the keycode is matched to a core key. Both tables
// are constant and nothing is remembered between events, so the result depends on the event alone.
const struct {
    SDL_Keycode sdl;
    CoreKey key;
} kKeys[] = {
    {SDLK_ESCAPE, CORE_KEY_ESCAPE},  {SDLK_RETURN, CORE_KEY_ENTER},
    {SDLK_KP_ENTER, CORE_KEY_ENTER}, {SDLK_BACKSPACE, CORE_KEY_BACKSPACE},
    {SDLK_TAB, CORE_KEY_TAB},        {SDLK_F1, CORE_KEY_F1},
    {SDLK_F2, CORE_KEY_F2},          {SDLK_F3, CORE_KEY_F3},
    {SDLK_F4, CORE_KEY_F4},          {SDLK_F5, CORE_KEY_F5},
    {SDLK_F6, CORE_KEY_F6},          {SDLK_F7, CORE_KEY_F7},
    {SDLK_F8, CORE_KEY_F8},          {SDLK_F9, CORE_KEY_F9},
    {SDLK_F10, CORE_KEY_F10},        {SDLK_F11, CORE_KEY_F11},
    {SDLK_F12, CORE_KEY_F12},        {SDLK_HOME, CORE_KEY_HOME},
    {SDLK_UP, CORE_KEY_UP},          {SDLK_PAGEUP, CORE_KEY_PAGE_UP},
    {SDLK_LEFT, CORE_KEY_LEFT},      {SDLK_CLEAR, CORE_KEY_CLEAR},
    {SDLK_RIGHT, CORE_KEY_RIGHT},    {SDLK_END, CORE_KEY_END},
    {SDLK_DOWN, CORE_KEY_DOWN},      {SDLK_PAGEDOWN, CORE_KEY_PAGE_DOWN},
    {SDLK_INSERT, CORE_KEY_INSERT},  {SDLK_DELETE, CORE_KEY_DELETE},
};

// Keypad keys as the cursor-block keys they name while NumLock is off.
const struct {
    SDL_Scancode scancode;
    SDL_Keycode named;
} kKeypadKeys[] = {
    {SDL_SCANCODE_KP_7, SDLK_HOME}, {SDL_SCANCODE_KP_8, SDLK_UP},
    {SDL_SCANCODE_KP_9, SDLK_PAGEUP}, {SDL_SCANCODE_KP_4, SDLK_LEFT},
    {SDL_SCANCODE_KP_5, SDLK_CLEAR}, {SDL_SCANCODE_KP_6, SDLK_RIGHT},
    {SDL_SCANCODE_KP_1, SDLK_END}, {SDL_SCANCODE_KP_2, SDLK_DOWN},
    {SDL_SCANCODE_KP_3, SDLK_PAGEDOWN}, {SDL_SCANCODE_KP_0, SDLK_INSERT},
    {SDL_SCANCODE_KP_PERIOD, SDLK_DELETE},
};

} // namespace

CoreKey keyOfSdlKeysym(const SDL_Keysym &sym) {
    SDL_Keycode named = sym.sym;
    // Matches by scancode, the key's physical position. With NumLock off, keypad 7 becomes
    // SDLK_HOME here and CORE_KEY_HOME below; with it on, SDLK_KP_7 stays, matches no row and
    // gives CORE_KEY_NONE.
    if (!(sym.mod & KMOD_NUM))
        for (const auto &k : kKeypadKeys)
            if (sym.scancode == k.scancode) named = k.named;
    for (const auto &k : kKeys)
        if (named == k.sdl) return k.key;
    return CORE_KEY_NONE;
}

KeyEffect keyEffectOfEvent(const SDL_Event &event) {
    switch (event.type) {
    // A letter key gives CORE_KEY_NONE here and its character comes with SDL_TEXTINPUT, so adding
    // letters to kKeys could enter them twice.
    case SDL_KEYDOWN: return keyEffectOf(keyOfSdlKeysym(event.key.keysym), event.key.repeat != 0);
    case SDL_TEXTINPUT: return {keyTextCodes(event.text.text), CORE_COMMAND_NONE};
    default: return {};
    }
}
