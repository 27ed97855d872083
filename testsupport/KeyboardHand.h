// What a user's keyboard does to a text box of another program of the same
// Wine prefix, and what the user reads there: characters typed one by one,
// the Enter key released, the box's text.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

// One WM_CHAR for each character, posted in order.
inline void TypeText(HWND box, const std::wstring& text)
{
    for (wchar_t c : text)
        PostMessageW(box, WM_CHAR, c, 1);
}

// The release of Enter, after what was typed before it.
inline void ReleaseEnter(HWND box)
{
    PostMessageW(box, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

inline std::wstring WindowText(HWND window)
{
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

}  // namespace testsupport
