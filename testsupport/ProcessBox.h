// The message box another process shows: found among the top-level windows
// by its owner, its text read and the box answered with OK, so that a test
// of a whole program sees what it told the user and no box waits.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/Handle.h"

namespace testsupport {

struct FoundBox
{
    DWORD process;
    std::wstring text;
};

inline BOOL CALLBACK AnswerIfBoxOf(HWND window, LPARAM context)
{
    FoundBox* box = reinterpret_cast<FoundBox*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    HWND text = GetDlgItem(window, 0xFFFF);
    if (owner != box->process || wcscmp(name, L"#32770") != 0 || text == nullptr)
        return TRUE;
    wchar_t buffer[512] = {};
    GetWindowTextW(text, buffer, 512);
    box->text = buffer;
    PostMessageW(window, WM_COMMAND, IDOK, 0);
    return FALSE;
}

// Answers the program's message box, once it shows, and reads its text;
// empty when the program ends first or none shows within some 30 s.
inline std::wstring AnswerBoxOf(CProcess& process)
{
    FoundBox found = {process.m_processId, L""};
    for (int i = 0; i < 3000 && found.text.empty(); ++i) {
        EnumWindows(AnswerIfBoxOf, reinterpret_cast<LPARAM>(&found));
        if (found.text.empty() && process.Wait(10) == WAIT_OBJECT_0)
            break;
    }
    return found.text;
}

}  // namespace testsupport
