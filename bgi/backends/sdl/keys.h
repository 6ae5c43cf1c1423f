// Translation of SDL keyboard events into the keys and characters of the key table.
#pragma once

#include "core/keytable.h"

#include <SDL.h>

#include <string>

// What one event does (keytable.h): a key press as the key it names (keypad keys
// without NumLock as the keys they name), typed text as its characters; other events
// and keys do nothing.
KeyEffect keyEffectOfEvent(const SDL_Event &event);
// The codes that one event puts in the key queue, oldest first (possibly none).
inline std::string keyCodesForEvent(const SDL_Event &event) { return keyEffectOfEvent(event).codes; }
