// Windows' own texts for its error codes, and UTF-8 for the layer's strings.
#pragma once

#include <windows.h>

#include <string>

// The system's message for `error` in UTF-8, without its line end; "error N" when
// Windows has none, and "Windows gave no reason." for 0.
std::string win32ErrorText(DWORD error);
// `text` in UTF-8, as wide characters; text that is not UTF-8 is taken in the system's
// code page.
std::wstring win32Widen(const char *text);
// Wide characters as UTF-8.
std::string win32Narrow(const wchar_t *text);
