// The Save dialog of the system menu's "Save image as...".
#include "savedialog.h"

#include "backend.h"
#include "errortext.h"

#include <commdlg.h>

#include <string>

// Shows the standard Save dialog and, once the user confirms, passes the chosen path on in narrow
// form to be saved.
void saveWithDialog(HWND owner) {
    wchar_t path[MAX_PATH] = L"blotterwhimsey.bmp";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = L"Bitmap files (*.bmp)\0*.bmp\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrDefExt = L"bmp";
    // OFN_NOCHANGEDIR keeps browsing from moving the process's working directory, on which
    // relative paths depend.
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&ofn)) {
        // A false result also covers cancelling, which gives error 0 and returns silently.
        const DWORD error = CommDlgExtendedError();
        if (error != 0)
            coreReportError(("Cannot show the Save dialog (error " + std::to_string(error) + ").")
                                .c_str());
        return;
    }
    coreSavePictureAs(win32Narrow(path).c_str());
}
