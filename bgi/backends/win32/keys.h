// Translation of Windows keyboard messages into the keys and characters of the key table.
#pragma once

#include "core/keytable.h"

#include <windows.h>

// The key of the table that a WM_KEYDOWN's virtual key names; CORE_KEY_NONE for the
// others (ESC, Enter, Backspace and Tab among them: their WM_CHAR queues them).
CoreKey win32KeyOf(WPARAM virtualKey);
// What one message does (keytable.h). WM_CHAR: the typed character (Shift and Caps
// Lock applied by Windows already; ESC, Enter, Backspace and Tab arrive this way too).
// WM_KEYDOWN: the key it names (Windows gives the keypad's keys as the keys they name
// while NumLock is off), auto-repeat from bit 30 of lParam. Every other message does
// nothing.
KeyEffect keyCodesForMessage(UINT message, WPARAM wParam, LPARAM lParam);
