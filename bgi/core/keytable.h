// The key queue's one key table: what each key and each typed character puts in the
// queue, and which keys run a window command instead. Backends translate their native
// events into these keys and characters; the codes themselves are written only here.
#pragma once

#include <cstdint>
#include <string>

// The keys that queue something, or run a command, beyond the typed characters.
enum CoreKey {
    CORE_KEY_NONE, // a key the queue knows nothing of
    CORE_KEY_ESCAPE, CORE_KEY_ENTER, CORE_KEY_BACKSPACE, CORE_KEY_TAB,
    CORE_KEY_F1, CORE_KEY_F2, CORE_KEY_F3, CORE_KEY_F4, CORE_KEY_F5, CORE_KEY_F6,
    CORE_KEY_F7, CORE_KEY_F8, CORE_KEY_F9, CORE_KEY_F10, CORE_KEY_F11, CORE_KEY_F12,
    CORE_KEY_HOME, CORE_KEY_UP, CORE_KEY_PAGE_UP, CORE_KEY_LEFT, CORE_KEY_CLEAR,
    CORE_KEY_RIGHT, CORE_KEY_END, CORE_KEY_DOWN, CORE_KEY_PAGE_DOWN, CORE_KEY_INSERT,
    CORE_KEY_DELETE,
};

// What the window does for a key besides queueing codes.
enum CoreCommand {
    CORE_COMMAND_NONE,
    CORE_COMMAND_SAVE, // the picture saved as the next blotterwhimsey-N.bmp (F12)
};

// What one key press or typed character does: codes for the queue, oldest first, and
// a command.
struct KeyEffect {
    std::string codes;
    CoreCommand command = CORE_COMMAND_NONE;
};

// A key press: ESC 27, Enter 13, Backspace 8, Tab 9; F1-F9 and the cursor-block keys 0
// followed by the key's own code (59-67, 71-83); F12 saves on its first press (not on
// auto-repeat, `repeat`); F10, F11 and CORE_KEY_NONE do nothing.
KeyEffect keyEffectOf(CoreKey key, bool repeat);
// A typed character (a Unicode code point): its 8-bit code when it has one (Latin-1,
// control characters and DEL excepted); ESC, CR, BS and TAB as their keys.
KeyEffect keyCharacterEffect(uint32_t codePoint);
// The codes of typed UTF-8 text, character by character; malformed bytes are skipped.
std::string keyTextCodes(const char *utf8);
// Decodes the UTF-8 character at `p` and moves `p` past it: its code point, or -1 for a
// malformed sequence (then `p` moves past the bytes that belong to it, at least one).
// `p` must not point at the terminating zero.
long keyUtf8Next(const unsigned char *&p);
