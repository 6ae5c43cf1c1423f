// Translation of Windows keyboard messages into the codes of the BGI key queue.
#pragma once

#include <windows.h>

#include <string>

struct KeyMessageResult {
    std::string codes; // what the message puts in the key queue, oldest first
    bool save = false; // the message asks for the picture to be saved (F12)
};

// WM_CHAR: the typed character as its 8-bit code (Latin-1 and below; Shift and Caps
// Lock are applied by Windows already); ESC 27, Enter 13, Backspace 8 and Tab 9 arrive
// this way too, other control characters and characters beyond Latin-1 give nothing.
// WM_KEYDOWN: F1-F9 and the cursor-block keys as 0 followed by the key's code (Windows
// gives the keypad's keys as the keys they name while NumLock is off); F12 saves on its
// first press (not on auto-repeat). Every other message or key gives nothing.
KeyMessageResult keyCodesForMessage(UINT message, WPARAM wParam, LPARAM lParam);
