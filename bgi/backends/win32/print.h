// Printing the picture through the standard Print dialog.
#pragma once

#include <windows.h>

#include <string>

// Asks for the printer with the Print dialog and prints the picture `widthInches` wide,
// centred on the printable area, its proportions kept: true once printed, with the
// printer's name in `printer` (UTF-8), or when the user cancelled, `printer` empty;
// false with the reason.
bool printWithDialog(HWND owner, double widthInches, std::string &printer, std::string &error);
