// The rich edit control (RichEdit20W) as a window of the class layer.
//
// Every member is one message to the control. Create loads the control's
// library on first use; the library stays loaded for the process.
#pragma once

#include <windows.h>

#include <richedit.h>

#include "classlib/window/Wnd.h"

class CRichEditCtrl : public CWnd
{
public:
    // FALSE when the control's library or the window cannot be had.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetSel(long start, long end)
    {
        CHARRANGE range = {start, end};
        SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    void GetSel(long& start, long& end)
    {
        CHARRANGE range = {0, 0};
        SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
        start = range.cpMin;
        end = range.cpMax;
    }
    void ReplaceSel(const wchar_t* text, BOOL canUndo = FALSE)
    {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    int GetWindowTextLength() { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }
    BOOL SetDefaultCharFormat(CHARFORMATW& format)
    {
        format.cbSize = sizeof(format);
        return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)));
    }
    DWORD GetDefaultCharFormat(CHARFORMATW& format)
    {
        format.cbSize = sizeof(format);
        return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format)));
    }
    BOOL SetSelectionCharFormat(CHARFORMATW& format)
    {
        format.cbSize = sizeof(format);
        return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
    }
    DWORD GetSelectionCharFormat(CHARFORMATW& format)
    {
        format.cbSize = sizeof(format);
        return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
    }
    // The caller sets cbSize: 156 when only the PARAFORMAT fields are used.
    DWORD GetParaFormat(PARAFORMAT2& format)
    {
        return static_cast<DWORD>(SendMessage(EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format)));
    }
    BOOL SetParaFormat(PARAFORMAT2& format)
    {
        return static_cast<BOOL>(SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format)));
    }
    BOOL SetAutoURLDetect(BOOL enable = TRUE) { return SendMessage(EM_AUTOURLDETECT, enable) == 0; }
    void LimitText(long limit) { SendMessage(EM_EXLIMITTEXT, 0, limit); }
};
