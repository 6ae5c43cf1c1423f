// Saving the picture: F12 to a numbered file, and the system menu's Save dialog.
#include "save.h"

#include "backend.h"

#include <commdlg.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string systemErrorText(DWORD error) {
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, (wchar_t *)&text, 0, nullptr);
    std::string out;
    if (n > 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, (int)n, nullptr, 0, nullptr, nullptr);
        out.resize((size_t)size);
        WideCharToMultiByte(CP_UTF8, 0, text, (int)n, out.data(), size, nullptr, nullptr);
    }
    LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(error) : out;
}

std::string toUtf8(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out((size_t)size - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// Writes all of `bytes` to an open file and closes it; false with the error left in
// GetLastError when a write fails.
bool writeAndClose(HANDLE file, const std::vector<uint8_t> &bytes) {
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
              written == bytes.size();
    const DWORD error = GetLastError();
    if (!CloseHandle(file)) ok = false;
    else SetLastError(error);
    return ok;
}

} // namespace

void saveNumbered(void) {
    const std::vector<uint8_t> bytes = coreEncodeBmp();
    char name[64];
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    // CREATE_NEW fails on an existing file, so no name is ever taken twice.
    for (int n = 1; n < 100000 && file == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS; n++) {
        snprintf(name, sizeof name, "blotterwhimsey-%d.bmp", n);
        file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE) {
        coreMessage(("cannot save the picture: " + systemErrorText(error)).c_str());
        return;
    }
    if (!writeAndClose(file, bytes)) {
        coreMessage(("cannot save " + std::string(name) + ": " + systemErrorText(GetLastError()))
                        .c_str());
        DeleteFileA(name);
    }
}

void saveWithDialog(HWND owner) {
    wchar_t path[MAX_PATH] = L"blotterwhimsey.bmp";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"Bitmap files (*.bmp)\0*.bmp\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"bmp";
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&ofn)) {
        const DWORD error = CommDlgExtendedError();
        if (error != 0)
            coreReportError(("Cannot show the Save dialog (error " + std::to_string(error) + ").")
                                .c_str());
        return;
    }
    const std::vector<uint8_t> bytes = coreEncodeBmp();
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !writeAndClose(file, bytes)) {
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE) DeleteFileW(path);
        coreReportError(("Cannot save " + toUtf8(path) + ": " + systemErrorText(error)).c_str());
    }
}
