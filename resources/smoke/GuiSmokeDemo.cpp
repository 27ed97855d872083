// Shows the smoke dialog in Korean until the user closes it, so that a person
// can see the suite's windows, resources and Hangul on this display.
#include <windows.h>

#include "classlib/String.h"
#include "resources/resource.h"
#include "resources/smoke/smoke_resource.h"

namespace {

INT_PTR CALLBACK SmokeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        CStringW caption, text;
        caption.LoadString(IDS_MAIN_CAPTION);
        text.LoadString(IDS_SMOKE_TEXT);
        SetWindowTextW(dialog, caption);
        SetDlgItemTextW(dialog, IDC_SMOKE_TEXT, text);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Windows picks resources by the UI language, Wine by the thread locale.
    SetThreadUILanguage(1042);
    SetThreadLocale(MAKELCID(1042, SORT_DEFAULT));
    INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_GUISMOKE), nullptr, SmokeDialogProc, 0);
    return result == -1 ? 1 : 0;
}
