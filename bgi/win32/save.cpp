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
    DWORD written = 0, error = 0;
    if (!WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr))
        error = GetLastError();
    else if (written != bytes.size())
        error = ERROR_HANDLE_DISK_FULL;
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    SetLastError(error);
    return error == 0;
}

// Gives the complete file in `temporary` the first free name blotterwhimsey-N.bmp; a
// rename that does not replace fails on an existing file, so none is ever overwritten.
bool nameNumbered(const char *temporary, std::string &name, DWORD &error) {
    for (int n = 1; n < 100000; n++) {
        name = "blotterwhimsey-" + std::to_string(n) + ".bmp";
        if (MoveFileExA(temporary, name.c_str(), 0)) return true;
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

} // namespace

void saveNumbered(void) {
    const std::vector<uint8_t> bytes = coreEncodeBmp();
    // Written in full under a name of its own first, so that no blotterwhimsey-N.bmp is
    // ever seen half written.
    const std::string temporary = "blotterwhimsey-" + std::to_string(GetCurrentProcessId()) + ".tmp";
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        coreMessage(("cannot save the picture: " + systemErrorText(GetLastError())).c_str());
        return;
    }
    std::string name;
    DWORD error = 0;
    if (!writeAndClose(file, bytes)) {
        error = GetLastError();
        name = temporary;
    } else if (nameNumbered(temporary.c_str(), name, error)) {
        return;
    }
    DeleteFileA(temporary.c_str());
    coreMessage(("cannot save " + name + ": " + systemErrorText(error)).c_str());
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
    // Written in full beside the chosen file first, so that a failure leaves the file
    // that was there (the user agreed to replace it, not to lose it).
    const std::vector<uint8_t> bytes = coreEncodeBmp();
    const std::wstring temporary = std::wstring(path) + L".saving";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool saved = file != INVALID_HANDLE_VALUE && writeAndClose(file, bytes) &&
                 MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
    if (saved) return;
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) DeleteFileW(temporary.c_str());
    coreReportError(("Cannot save " + toUtf8(path) + ": " + systemErrorText(error)).c_str());
}
