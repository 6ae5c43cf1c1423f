// Key translation: a pure function of one SDL event.
#include "keys.h"

namespace {

struct SpecialKey {
    SDL_Keycode key;
    unsigned char code;
};

// Keys that queue 0 and then a code of their own.
const SpecialKey specialKeys[] = {
    {SDLK_F1, 59},      {SDLK_F2, 60},    {SDLK_F3, 61},     {SDLK_F4, 62},
    {SDLK_F5, 63},      {SDLK_F6, 64},    {SDLK_F7, 65},     {SDLK_F8, 66},
    {SDLK_F9, 67},      {SDLK_HOME, 71},  {SDLK_UP, 72},     {SDLK_PAGEUP, 73},
    {SDLK_LEFT, 75},    {SDLK_CLEAR, 76}, {SDLK_RIGHT, 77},  {SDLK_END, 79},
    {SDLK_DOWN, 80},    {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
};

// Keypad keys as the cursor-block keys they name while NumLock is off.
const struct {
    // Matched by position, because the keycode names the keypad key whatever NumLock says.
    SDL_Scancode scancode;
    SDL_Keycode named;
} keypadKeys[] = {
    {SDL_SCANCODE_KP_7, SDLK_HOME}, {SDL_SCANCODE_KP_8, SDLK_UP},
    {SDL_SCANCODE_KP_9, SDLK_PAGEUP}, {SDL_SCANCODE_KP_4, SDLK_LEFT},
    {SDL_SCANCODE_KP_5, SDLK_CLEAR}, {SDL_SCANCODE_KP_6, SDLK_RIGHT},
    {SDL_SCANCODE_KP_1, SDLK_END}, {SDL_SCANCODE_KP_2, SDLK_DOWN},
    {SDL_SCANCODE_KP_3, SDLK_PAGEDOWN}, {SDL_SCANCODE_KP_0, SDLK_INSERT},
    {SDL_SCANCODE_KP_PERIOD, SDLK_DELETE},
};

std::string fromKeyDown(const SDL_Keysym &sym) {
    SDL_Keycode key = sym.sym;
    // With NumLock off, keypad 7 becomes SDLK_HOME and so yields 0, 71 below. With it on, the key
    // matches nothing here and its digit arrives as text input.
    if (!(sym.mod & KMOD_NUM))
        for (const auto &k : keypadKeys)
            if (sym.scancode == k.scancode) key = k.named;
    switch (key) {
    case SDLK_ESCAPE: return std::string(1, '\x1b');
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return std::string(1, '\r');
    case SDLK_BACKSPACE: return std::string(1, '\b');
    case SDLK_TAB: return std::string(1, '\t');
    default: break;
    }
    // The result starts with a null byte, so it must be read by its length: F1 gives the two bytes
    // 0, 59.
    for (const SpecialKey &k : specialKeys)
        if (key == k.key) return std::string{'\0', (char)k.code};
    return {};
}

// Decodes UTF-8 and keeps the characters that have an 8-bit code.
std::string fromText(const char *text) {
    std::string codes;
    const unsigned char *p = (const unsigned char *)text;
    while (*p) {
        unsigned cp;
        int extra;
        if (*p < 0x80) cp = *p, extra = 0;
        else if ((*p & 0xE0) == 0xC0) cp = *p & 0x1F, extra = 1;
        else if ((*p & 0xF0) == 0xE0) cp = *p & 0x0F, extra = 2;
        else if ((*p & 0xF8) == 0xF0) cp = *p & 0x07, extra = 3;
        else { p++; continue; } // stray continuation byte
        p++;
        bool complete = true;
        for (int i = 0; i < extra; i++, p++) {
            // Leaves p on the offending byte, which is then decoded as a new start. The
            // terminating null fails this test too, so a truncated sequence cannot run past the
            // end.
            if ((*p & 0xC0) != 0x80) { complete = false; break; }
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (*p & 0x3F);
        }
        // Control codes are left to fromKeyDown; characters above 0xFF, such as U+20AC, are
        // dropped.
        if (complete && cp >= 0x20 && cp <= 0xFF && cp != 0x7F) codes.push_back((char)cp);
    }
    return codes;
}

} // namespace

// A printable key can raise both events; fromKeyDown returns nothing for it, so its character is
// taken once, from the text.
std::string keyCodesForEvent(const SDL_Event &event) {
    switch (event.type) {
    case SDL_KEYDOWN: return fromKeyDown(event.key.keysym);
    case SDL_TEXTINPUT: return fromText(event.text.text);
    default: return {};
    }
}
