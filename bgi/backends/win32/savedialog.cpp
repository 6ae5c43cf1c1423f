// The Save dialog of the system menu's "Save image as...".
#include "backends/win32/savedialog.h"

#include "core/backend.h"
#include "platform/windows/errortext.h"

#include <commdlg.h>
#include <dlgs.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The longest path the dialog may give: Windows' own limit, for a short name typed in
// a deep folder.
constexpr DWORD kLongestPath = 32768;
constexpr wchar_t kDefaultExtension[] = L"bmp";
constexpr wchar_t kDialogProcProperty[] = L"BlotterwhimseySaveDialogProc";

// The dialog joins the folder it shows, the typed name and the extension it adds into
// one buffer of MAX_PATH characters before it looks at the path (Wine's does so without
// a bound: a longer path overwrote its stack and crashed the program). So a path of
// MAX_PATH characters or more is refused before the dialog takes it: the length of the
// path it would build from `name` typed in `folder`.
size_t builtPathLength(const std::wstring &folder, const std::wstring &name) {
    size_t length = name.size();
    const bool rooted = !name.empty() && (name[0] == L'\\' || name[0] == L'/');
    const bool withDrive = name.size() >= 2 && name[1] == L':';
    if (rooted)
        length += 2; // the folder's drive
    else if (!withDrive)
        length += folder.size() + (!folder.empty() && folder.back() == L'\\' ? 0 : 1);
    // The extension is added to a last part without a dot (a space ends an extension).
    const size_t lastPart = name.find_last_of(L"\\/");
    const size_t dot = name.rfind(L'.');
    const bool hasExtension = dot != std::wstring::npos &&
                              (lastPart == std::wstring::npos || dot > lastPart) &&
                              name.find(L' ', dot) == std::wstring::npos;
    if (!hasExtension) length += 1 + wcslen(kDefaultExtension);
    return length;
}

// The text a dialog message gives into a buffer (CDM_GETSPEC, CDM_GETFOLDERPATH).
std::wstring dialogText(HWND dialog, UINT message) {
    std::vector<wchar_t> buffer(kLongestPath, L'\0');
    if (SendMessageW(dialog, message, kLongestPath - 1, (LPARAM)buffer.data()) <= 0) return {};
    return buffer.data();
}

// Whether the dialog can take the name typed into it; if not, says so in a box titled
// "Error" over the dialog, which stays open for another name.
bool nameFitsDialog(HWND dialog) {
    const std::wstring folder = dialogText(dialog, CDM_GETFOLDERPATH);
    const std::wstring name = dialogText(dialog, CDM_GETSPEC);
    if (builtPathLength(folder, name) < MAX_PATH) return true;
    std::wstring path = name;
    if (name.size() < 2 || name[1] != L':') path = folder + L"\\" + name;
    const std::string text = "Cannot save " + win32Narrow(path.c_str()) + ": " +
                             win32ErrorText(ERROR_FILENAME_EXCED_RANGE);
    MessageBoxW(dialog, win32Widen(text.c_str()).c_str(), L"Error", MB_OK | MB_ICONERROR);
    return false;
}

// The dialog's own window procedure, with the name checked before the dialog's Save
// (its OK button, or Return) takes it.
LRESULT CALLBACK guardedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    const WNDPROC own = (WNDPROC)GetPropW(dialog, kDialogProcProperty);
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED &&
        !nameFitsDialog(dialog))
        return 0;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, (LONG_PTR)own);
        RemovePropW(dialog, kDialogProcProperty);
    }
    return CallWindowProcW(own, dialog, message, wParam, lParam);
}

UINT_PTR CALLBACK saveDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY || ((const OFNOTIFYW *)lParam)->hdr.code != CDN_INITDONE) return 0;
    HWND dialog = GetParent(child);
    const LONG_PTR own = GetWindowLongPtrW(dialog, GWLP_WNDPROC);
    if (SetPropW(dialog, kDialogProcProperty, (HANDLE)own))
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, (LONG_PTR)guardedDialogProc);
    return 0;
}

} // namespace

void saveWithDialog(HWND owner) {
    std::vector<wchar_t> buffer(kLongestPath, L'\0');
    wcscpy(buffer.data(), L"blotterwhimsey.bmp");
    wchar_t *path = buffer.data();
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"Bitmap files (*.bmp)\0*.bmp\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = kLongestPath;
    ofn.lpstrDefExt = kDefaultExtension;
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                OFN_HIDEREADONLY | OFN_ENABLEHOOK;
    ofn.lpfnHook = saveDialogHook;
    if (!GetSaveFileNameW(&ofn)) {
        const DWORD error = CommDlgExtendedError();
        if (error != 0)
            coreReportError(("Cannot show the Save dialog (error " + std::to_string(error) + ").")
                                .c_str());
        return;
    }
    coreSavePictureAs(win32Narrow(path).c_str());
}
