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

// Wine's dialog copies the typed name into buffers of MAX_PATH characters without a
// bound: a longer one (a full path of 274 characters typed in) overwrote its stack and
// crashed the program, whatever buffer the program gave. So the name box takes only as
// many characters as leave room in MAX_PATH for the ".bmp" that the dialog may add.
constexpr int kLongestTypedName = MAX_PATH - 1 - 4;

BOOL CALLBACK limitEditText(HWND control, LPARAM) {
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    if (lstrcmpiW(name, L"Edit") == 0) SendMessageW(control, EM_LIMITTEXT, kLongestTypedName, 0);
    return TRUE;
}

UINT_PTR CALLBACK saveDialogHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return 0;
    if (((const OFNOTIFYW *)lParam)->hdr.code == CDN_INITDONE)
        EnumChildWindows(GetParent(child), limitEditText, 0);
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
    ofn.lpstrDefExt = L"bmp";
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
