// Translation of SDL keyboard events into the keys and characters of the key table.
#pragma once

#include "core/keytable.h"

#include <SDL.h>

#include <string>

// The key that a key press names: keypad keys without NumLock as the cursor-block keys
// they name; CORE_KEY_NONE for a key the table knows nothing of (letters come as text).
CoreKey keyOfSdlKeysym(const SDL_Keysym &sym);
// What one event does (keytable.h): a key press as the key it names (keypad keys
// without NumLock as the keys they name), typed text as its characters; other events
// and keys do nothing.
KeyEffect keyEffectOfEvent(const SDL_Event &event);
// The codes that one event puts in the key queue, oldest first (possibly none).
inline std::string keyCodesForEvent(const SDL_Event &event) { return keyEffectOfEvent(event).codes; }
