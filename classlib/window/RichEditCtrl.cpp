#include "classlib/window/RichEditCtrl.h"

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Loaded once and kept: its window class must outlive every control.
    static HMODULE library = ::LoadLibraryW(L"riched20.dll");
    if (!library)
        return FALSE;
    return CreateEx(0, RICHEDIT_CLASSW, L"", style, rect, parent ? parent->m_hWnd : nullptr, id);
}
