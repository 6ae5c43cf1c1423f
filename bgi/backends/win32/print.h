// Printing the picture through the standard Print dialog.
#pragma once

#include <windows.h>

#include <string>

// Asks for the printer with the Print dialog (on the window thread, whose messages the
// dialog's own loop goes on serving), then hands the page to the print thread, which
// prints the picture `widthInches` wide, centred on the printable area, its proportions
// kept, and says how it ended (corePrintFinished): true once handed over or when the
// user cancelled, `printer` left empty; false with the reason.
bool printWithDialog(HWND owner, double widthInches, std::string &printer, std::string &error);
