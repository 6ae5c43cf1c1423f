// Translation of the page's keyboard events into the codes of the BGI key queue.
#pragma once

#include "core/keytable.h"

#include <string>

// Modifier keys held during a key press, as the browser reports them.
enum WebKeyModifier : unsigned {
    WEB_KEY_CTRL = 1,
    WEB_KEY_META = 2,
    WEB_KEY_ALTGRAPH = 4, // AltGr, which some systems also report as Ctrl+Alt
};

// The key of the table that a key value names (the names of older browsers too);
// CORE_KEY_NONE for characters and for the keys the browser keeps (F10-F12).
CoreKey webKeyOf(const char *key);
// The codes that one key press puts in the key queue, oldest first (possibly none).
// `key` is the event's key value in UTF-8: a typed character gives its 8-bit code
// (Latin-1 only; others give nothing), except with Ctrl or Meta held, as those make
// shortcuts, not characters; ESC 27, Enter 13, Backspace 8, Tab 9; F1-F9 and the
// cursor-block keys 0 followed by the key's code. Keypad keys come named as the keys
// they stand for. F10-F12, modifiers, dead keys and the rest give nothing.
std::string webKeyCodes(const char *key, unsigned modifiers);
