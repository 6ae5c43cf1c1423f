// Saving the picture on Windows. The picture is written in full under a name of its
// own first and only then renamed, so that no picture is ever seen half written: to
// the first free blotterwhimsey-N.bmp by a rename that never replaces a file, or over
// the chosen file once it is complete.
#include "core/backend.h"
#include "platform/windows/errortext.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

bool fail(std::string &reason, DWORD error) {
    reason = win32ErrorText(error);
    return false;
}

// Writes all of `bytes` to a new file `path` (replacing a stale one) and closes it;
// false with the error left in GetLastError.
bool writeFile(const std::wstring &path, const std::vector<uint8_t> &bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0, error = 0;
    if (!WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr))
        error = GetLastError();
    else if (written != bytes.size())
        error = ERROR_HANDLE_DISK_FULL;
    if (!CloseHandle(file) && error == 0) error = GetLastError();
    if (error != 0) DeleteFileW(path.c_str());
    SetLastError(error);
    return error == 0;
}

struct Naming {
    const std::wstring &temporary;
    DWORD error;
};

PictureNaming giveName(const char *name, void *context) {
    Naming &n = *(Naming *)context;
    if (MoveFileExW(n.temporary.c_str(), win32Widen(name).c_str(), 0)) return PICTURE_NAME_GIVEN;
    n.error = GetLastError();
    const bool taken = n.error == ERROR_ALREADY_EXISTS || n.error == ERROR_FILE_EXISTS;
    return taken ? PICTURE_NAME_TAKEN : PICTURE_NAME_FAILED;
}

} // namespace

bool platformSaveNumbered(const std::vector<uint8_t> &bytes, std::string &reason) {
    const std::wstring temporary =
        L"blotterwhimsey-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    if (!writeFile(temporary, bytes)) return fail(reason, GetLastError());
    Naming naming{temporary, ERROR_FILE_EXISTS};
    std::string name;
    if (coreNameNumbered(giveName, &naming, name) == PICTURE_NAME_GIVEN) return true;
    DeleteFileW(temporary.c_str());
    return fail(reason, naming.error);
}

bool platformSaveReplacing(const char *path, const std::vector<uint8_t> &bytes,
                           std::string &reason) {
    const std::wstring target = win32Widen(path);
    const std::wstring temporary = target + L".saving";
    if (!writeFile(temporary, bytes)) return fail(reason, GetLastError());
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return fail(reason, error);
}
