// Printing the picture through the standard Print dialog.
#pragma once

#include <windows.h>

#include <string>

// Asks for the printer with the Print dialog and prints the picture `widthInches` wide
// at the top left of the printable area, its proportions kept: true once printed or
// when the user cancelled; false with the reason.
bool printWithDialog(HWND owner, double widthInches, std::string &error);
