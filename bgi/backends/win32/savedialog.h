// The system menu's "Save image as...": the standard Save dialog, from the window thread.
#pragma once

#include <windows.h>

// Asks for a file name with the standard Save dialog owned by `owner` and saves the
// picture there (coreSavePictureAs); nothing when the dialog is cancelled. A failure is
// shown in a message box titled "Error".
void saveWithDialog(HWND owner);
