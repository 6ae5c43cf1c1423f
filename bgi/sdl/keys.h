// Translation of window-system keyboard events into the codes of the BGI key queue.
#pragma once

#include <SDL.h>

#include <string>

// The codes that one event puts in the key queue, oldest first (possibly none):
// a typed character as its 8-bit code (Latin-1; other characters are dropped);
// ESC 27, Enter 13, Backspace 8, Tab 9; F1-F9 and the cursor-block keys as 0 followed
// by the key's code (keypad keys without NumLock as the keys they name). F10-F12 and
// other keys give nothing.
std::string keyCodesForEvent(const SDL_Event &event);
