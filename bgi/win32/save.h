// Saving the picture as a BMP file, from the window thread.
#pragma once

#include <windows.h>

// Writes the picture to blotterwhimsey-N.bmp in the working directory, for the first N
// whose file does not exist yet; never overwrites a file. A failure is written to
// standard error.
void saveNumbered(void);
// Asks for a file name with the standard Save dialog owned by `owner` and writes the
// picture there; nothing when the dialog is cancelled. A failure is shown in a message
// box titled "Error".
void saveWithDialog(HWND owner);
