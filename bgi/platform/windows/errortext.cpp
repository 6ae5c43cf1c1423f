// Windows' error texts and text conversions.
#include "platform/windows/errortext.h"

std::string win32ErrorText(DWORD error) {
    if (error == 0) return "Windows gave no reason.";
    wchar_t *text = nullptr;
    // FORMAT_MESSAGE_IGNORE_INSERTS keeps %1-style placeholders as they stand, since no arguments
    // are passed to fill them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, (wchar_t *)&text, 0, nullptr);
    std::string out = n > 0 && text != nullptr ? win32Narrow(text) : "";
    // Frees the buffer the system allocated, only after win32Narrow has copied it. LocalFree
    // accepts null, which text still is when the lookup failed.
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(error) : out;
}

std::wstring win32Widen(const char *text) {
    UINT page = CP_UTF8;
    // The strict flag makes malformed UTF-8 return 0, which triggers the fallback below.
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) {
        page = CP_ACP; // not UTF-8: take it in the system's code page
        n = MultiByteToWideChar(page, 0, text, -1, nullptr, 0);
    }
    if (n <= 0) return L"";
    std::wstring out((size_t)n, L'\0');
    MultiByteToWideChar(page, 0, text, -1, out.data(), n);
    // Length -1 made n count the terminating null: "abc" gives n = 4, cut here to 3.
    out.resize((size_t)n - 1);
    return out;
}

std::string win32Narrow(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The size includes the null, so 1 means empty text and 0 a failure.
    if (size <= 1) return {};
    std::string out((size_t)size - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}
