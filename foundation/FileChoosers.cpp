/*
 * Wraps two modal system dialogs. Each function writes the caller's string only after its last
 * call that can fail, so a 0 leaves the string as it was.
 */
#include "foundation/FileChoosers.h"

#include <commdlg.h>
#include <shlobj.h>

#include <string>

namespace {

int CALLBACK SelectInitialFolder(HWND browser, UINT message, LPARAM, LPARAM data)
{
    // The tree can take a selection only once it exists, hence the wait for this message; TRUE
    // says that data is a path and not an item list. A null initialFolder selects nothing.
    if (message == BFFM_INITIALIZED && data)
        SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

int BrowseForFolder(HWND owner, const wchar_t* initialFolder, const wchar_t* title, CStringW& folder)
{
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = SelectInitialFolder;
    info.lParam = reinterpret_cast<LPARAM>(initialFolder);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return 0;
    wchar_t path[MAX_PATH] = {};
    BOOL ok = SHGetPathFromIDListW(chosen, path);
    // The caller owns the returned item list; freeing it before ok is tested covers both outcomes.
    CoTaskMemFree(chosen);
    if (!ok)
        return 0;
    folder = path;
    return 1;
}

int ChooseFileToOpen(HWND parent, CStringW& path, const wchar_t*, const wchar_t* filter)
{
    // The filter text separates its parts with '|', as the class library's file dialog takes it.
    std::wstring filters(filter ? filter : L"");
    for (wchar_t& ch : filters)
        if (ch == L'|')
            ch = L'\0';
    // The dialog reads null-terminated strings up to an empty one: "A|*.a" becomes "A", "*.a" and
    // the end.
    filters.push_back(L'\0');
    filters.push_back(L'\0');
    wchar_t file[MAX_PATH] = {};
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = parent;
    dialog.lpstrFilter = filters.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetOpenFileNameW(&dialog))
        return 0;
    path = file;
    return 1;
}
