// Saving the picture on Windows. The picture is written in full into a file of a fresh
// name that this process created (CREATE_NEW, never through a link, never a fixed name
// that a user's file could hold) and only then renamed, so that no picture is ever seen
// half written and no file of anyone else's is written, followed or removed: to the
// first free blotterwhimsey-N.bmp by a rename that never replaces a file, or over the
// chosen file once it is complete.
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

// A fresh temporary name in `folder` (empty, or ending in a separator), short enough
// beside any name the folder can hold.
std::wstring temporaryName(const std::wstring &folder) {
    static LONG counter = 0;
    return folder + L"~blotterwhimsey-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter)) + L"-" +
           std::to_wstring(GetTickCount64()) + L".tmp";
}

// Writes all of `bytes` and closes the file; false with the error left in GetLastError.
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

// Writes `bytes` into a new file of a fresh name in `folder` (`temporary`); false with
// the error left in GetLastError, and no file left.
bool writeTemporary(const std::wstring &folder, const std::vector<uint8_t> &bytes,
                    std::wstring &temporary) {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 100 && file == INVALID_HANDLE_VALUE; tries++) {
        temporary = temporaryName(folder);
        // CREATE_NEW fails on any name that exists; a reparse point (a link) is opened
        // as itself, not followed.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    if (writeAndClose(file, bytes)) return true;
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(error);
    return false;
}

// The folder part of `path`, with its separator: empty for a bare name.
std::wstring folderOf(const std::wstring &path) {
    const size_t end = path.find_last_of(L"\\/:");
    return end == std::wstring::npos ? std::wstring() : path.substr(0, end + 1);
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

const bool kPlatformErrorsUnseen = true;

bool platformSaveNumbered(const std::vector<uint8_t> &bytes, std::string &reason) {
    std::wstring temporary;
    if (!writeTemporary(L"", bytes, temporary)) return fail(reason, GetLastError());
    Naming naming{temporary, ERROR_FILE_EXISTS};
    std::string name;
    if (coreNameNumbered(giveName, &naming, name) == PICTURE_NAME_GIVEN) return true;
    DeleteFileW(temporary.c_str());
    return fail(reason, naming.error);
}

bool platformSaveReplacing(const char *path, const std::vector<uint8_t> &bytes,
                           std::string &reason) {
    const std::wstring target = win32Widen(path);
    std::wstring temporary;
    if (!writeTemporary(folderOf(target), bytes, temporary)) return fail(reason, GetLastError());
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return fail(reason, error);
}
